#!/usr/bin/env python3
"""Prints the record-index root generation of the folder given, computed from the byte sequence's
description with hashlib, for record_index_walker_test.cpp to compare against."""
import hashlib
import os
import struct
import sys


def attribute(path, name):
    try:
        return os.getxattr(path, name, follow_symlinks=False)
    except OSError:
        return None


def generation(root):
    raw = os.fsencode(root)
    h = hashlib.sha256()
    h.update(b"zarn.files.record-index-root-generation.v2\\0")
    h.update(struct.pack(">Q", len(raw)) + raw)
    v3 = attribute(root, "user.zarn.record-index.v3")
    if v3 is not None:
        h.update(b"opaque-v3\\0" + struct.pack(">Q", len(v3)) + v3)
        return h.hexdigest()
    try:
        st = os.stat(root)
        h.update(b"metadata\\0" + struct.pack(">Q", st.st_size))
        if st.st_mtime_ns >= 0:
            h.update(struct.pack(">QI", st.st_mtime_ns // 10**9, st.st_mtime_ns % 10**9))
    except OSError:
        h.update(b"missing\\0")
    for name in (b"user.zarn.record-index.v2", b"user.zarn.record-index"):
        h.update(struct.pack(">Q", len(name)) + name)
        value = attribute(root, name.decode())
        if value is not None:
            h.update(struct.pack(">Q", len(value)) + value)
    return h.hexdigest()


print(generation(sys.argv[1]))
