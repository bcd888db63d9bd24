#!/usr/bin/env python3
"""Known-answer bodies for the share and received-file wire formats, written from the format's
rules alone (not from the C++ encoder): run it to print the hex that wire_vectors_test.cpp holds."""


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def uuid(b):
    assert len(b) == 16
    return varint(16) + b


def key(byte):
    return bytes([byte]) * 32


def text(s):
    raw = s.encode("utf-8")
    return varint(len(raw)) + raw


def opt(value):
    return b"\x00" if value is None else b"\x01" + value


RECORD = bytes.fromhex("00112233445566778899aabbccddeeff")
GRANT = bytes(range(0xF0, 0x100))
A = bytes(range(1, 17))
B = bytes(range(17, 33))
C = bytes(range(33, 49))

vectors = {
    # share requests: version 2, then the alternative
    "share_person_grant": varint(2) + varint(0) + uuid(RECORD) + key(0x11) + varint(2) + key(0x22) + key(0x33)
    + varint(1) + opt(varint(1788300000000)),
    "share_link_one_use": varint(2) + varint(1) + uuid(A) + varint(0) + varint(300) + opt(varint(1)),
    "share_link_unlimited": varint(2) + varint(1) + uuid(A) + varint(1) + varint(0) + opt(None),
    "share_revoke": varint(2) + varint(2) + uuid(GRANT),
    # share responses
    "share_grant_created": varint(2) + varint(0) + uuid(A) + uuid(B) + uuid(C) + key(0x44) + varint(0) + opt(None)
    + key(0x55) + varint(1),
    "share_link_created": varint(2) + varint(1) + text("https://example.test/s/\u00fcber"),
    "share_revoke_result": varint(2) + varint(2) + uuid(GRANT) + b"\x01",
    "share_refused": varint(2) + varint(3) + varint(3),
    # received-file requests: version 1
    "received_admit": varint(1) + varint(0) + text("zarn://share/xyz"),
    "received_pair_2": varint(1) + varint(2) + uuid(A) + uuid(B),
    # received-file responses
    "received_admitted": varint(1) + varint(0) + b"\x01" + uuid(A) + uuid(B) + varint(1) + opt(varint(5))
    + opt(varint(5) + varint(200)) + opt(text("/run/user/0/zarn/Report.pdf") + b"\x01"),
    "received_admission_only": varint(1) + varint(1) + uuid(A) + uuid(B) + varint(0) + opt(None) + opt(None) + opt(None),
    "received_refused": varint(1) + varint(2) + varint(2),
}

if __name__ == "__main__":
    for name, body in vectors.items():
        print(f"{name} {body.hex()}")
