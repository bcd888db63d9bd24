// Syntax tree of the Fluent subset the catalogs use: messages, terms, variables, literals and selects.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace file_explorer::i18n::fluent {

struct Expression;

struct TextElement {
    std::string text;
};

struct Placeable {
    std::unique_ptr<Expression> expression;
};

using PatternElement = std::variant<TextElement, Placeable>;

struct Pattern {
    std::vector<PatternElement> elements;
};

struct StringLiteral {
    std::string value; // escapes already resolved
};

struct NumberLiteral {
    double value = 0;
    std::string source; // as written, for display and exact key matching
};

struct VariableReference {
    std::string name;
};

struct MessageReference {
    std::string id;
};

struct TermReference {
    std::string id; // without the leading "-"
};

// A variant key is either an identifier (a plural category or a string) or a number.
struct Variant {
    bool numeric_key = false;
    std::string key;
    double number_key = 0;
    bool is_default = false;
    Pattern value;
};

struct SelectExpression {
    std::unique_ptr<Expression> selector;
    std::vector<Variant> variants;
};

struct Expression {
    std::variant<StringLiteral, NumberLiteral, VariableReference, MessageReference, TermReference,
                 SelectExpression, Placeable>
        kind;
};

struct Message {
    std::string id;
    bool is_term = false;
    bool has_value = false;
    Pattern value;
};

struct ParseError {
    size_t offset = 0; // byte offset where the broken entry starts
    std::string message;
};

struct Resource {
    std::vector<Message> entries;
    std::vector<ParseError> errors;
};

} // namespace file_explorer::i18n::fluent
