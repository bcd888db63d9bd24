// Helpers for tests that drive the explorer as a user does: pointer presses and drags on rows,
// typed text, context menus, the sandbox's Trash and resource ids.
#pragma once

#include "e2e/e2e_fixture.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace files_e2e {

namespace fs = std::filesystem;

class InputE2E : public E2E {
protected:
    static void pointer(FilesProcess& files, std::string const& type, double x, double y,
        std::string const& button = "primary", std::vector<std::string> const& mods = {})
    {
        json event { { "type", type }, { "x", x }, { "y", y }, { "mods", mods } };
        if (type != "pointer_move")
            event["button"] = button;
        files.result({ { "op", "input" }, { "event", event } });
    }
    static void press(FilesProcess& files, double x, double y, std::string const& button = "primary",
        std::vector<std::string> const& mods = {})
    {
        pointer(files, "pointer_down", x, y, button, mods);
        pointer(files, "pointer_up", x, y, button, mods);
    }
    static void type_text(FilesProcess& files, std::string const& text)
    {
        files.result({ { "op", "input" }, { "event", { { "type", "text" }, { "text", text } } } });
    }

    // The centre of an accessibility node; throws when it is not shown.
    static std::pair<double, double> node_centre(FilesProcess& files, std::string const& id)
    {
        auto tree = files.a11y();
        auto const* node = find_node(tree, id);
        if (!node)
            throw std::runtime_error("no node " + id + " in " + tree.dump());
        return centre(*node);
    }
    static std::pair<double, double> row_centre(FilesProcess& files, std::string const& name)
    {
        return node_centre(files, "file_row:" + name);
    }
    static json row_bounds(FilesProcess& files, std::string const& name)
    {
        auto tree = files.a11y();
        auto const* node = find_node(tree, "file_row:" + name);
        if (!node)
            throw std::runtime_error("no row " + name);
        return node->at("bounds");
    }
    static void click_row(FilesProcess& files, std::string const& name)
    {
        auto [x, y] = row_centre(files, name);
        press(files, x, y);
    }
    // Presses on one row, moves past the drag distance and releases over another row.
    static void drag_row_onto(FilesProcess& files, std::string const& name, std::string const& onto_name)
    {
        auto from = row_centre(files, name);
        auto onto = row_centre(files, onto_name);
        pointer(files, "pointer_down", from.first, from.second);
        pointer(files, "pointer_move", from.first, from.second - 20);
        pointer(files, "pointer_move", onto.first, onto.second);
        pointer(files, "pointer_up", onto.first, onto.second);
    }

    // The open context menu (its first level), or null.
    static json open_menu(FilesProcess& files)
    {
        auto tree = files.a11y();
        auto const* menu = find_node(tree, [](json const& n) { return n.value("role", "") == "menu"; });
        return menu ? *menu : json();
    }
    static std::vector<std::string> menu_labels(json const& menu)
    {
        std::vector<std::string> out;
        if (menu.is_object())
            for (auto const& item : menu.value("children", json::array()))
                out.push_back(item.value("label", ""));
        return out;
    }
    static std::vector<std::string> menu_labels(FilesProcess& files) { return menu_labels(open_menu(files)); }
    // Chooses a menu item by a primary press on it; throws when the menu has no such item.
    // A menu taller than the window is scrolled with the wheel until the item is in view.
    static void choose(FilesProcess& files, std::string const& label)
    {
        auto menu = open_menu(files);
        for (int scrolls = 0; scrolls < 100; ++scrolls) {
            json const children = menu.value("children", json::array());
            json const* found = nullptr;
            for (auto const& item : children)
                if (item.value("label", "") == label)
                    found = &item;
            if (!found)
                break;
            auto [x, y] = centre(*found);
            auto const& shown = menu.at("bounds");
            if (y > shown[1].get<double>() && y < shown[3].get<double>()) {
                press(files, x, y);
                return;
            }
            auto [mx, my] = centre(menu);
            files.result({ { "op", "input" },
                { "event", { { "type", "scroll" }, { "x", mx }, { "y", my }, { "dy", y < my ? 3 : -3 } } } });
            menu = open_menu(files);
        }
        throw std::runtime_error("no menu item " + label + " in view in " + menu.dump());
    }

    fs::path trash_files() const { return sandbox.data() / "Trash" / "files"; }
    fs::path trash_info() const { return sandbox.data() / "Trash" / "info"; }

    // The names directly inside a folder, sorted.
    static std::vector<std::string> names_in(fs::path const& folder)
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto const& e : fs::directory_iterator(folder, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The resource id of a shown local entry: its path's locator.
    static std::string entry_id(fs::path const& p) { return "files.entry:" + locator(p.native()); }
    static std::string locator(std::string const& path)
    {
        static constexpr char domain[] = "zarn.files.local-resource.v1\\0";
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char const*>(domain), sizeof domain - 1);
        unsigned char length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<unsigned char>(uint64_t(path.size()) >> (8 * (7 - i)));
        crypto_hash_sha256_update(&state, length, sizeof length);
        crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char const*>(path.data()), path.size());
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&state, digest);
        char hex[33];
        sodium_bin2hex(hex, sizeof hex, digest, 16);
        return hex;
    }

    // The published folder resource (the one root of the tree).
    static json folder_resource(FilesProcess& files)
    {
        auto all = files.result({ { "op", "resources" } });
        if (!all.is_array() || all.size() != 1)
            throw std::runtime_error("the tree must have one root: " + all.dump());
        return all[0];
    }
    static json const* action(json const& resource, std::string const& id)
    {
        for (auto const& a : resource.at("actions"))
            if (a.value("id", "") == id)
                return &a;
        return nullptr;
    }

    static bool has_action(FilesProcess& files, std::string const& id)
    {
        auto folder = folder_resource(files);
        return action(folder, id) != nullptr;
    }

    // Writes a ZIP with these members (name → content; a name ending in "/" is a folder).
    static void make_zip(fs::path const& zip, std::vector<std::pair<std::string, std::string>> const& members)
    {
        std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
        for (auto const& [name, content] : members)
            script += "z.writestr('" + name + "', '" + content + "')\n";
        script += "z.close()\n";
        auto script_path = zip.parent_path() / ".make_zip.py";
        std::ofstream(script_path) << script;
        auto command = "python3 '" + script_path.string() + "' '" + zip.string() + "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("python3 could not write " + zip.string());
        fs::remove(script_path);
    }
};

}
