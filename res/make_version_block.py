#!/usr/bin/env python3
"""Writes the launcher's version block, the binary VS_VERSION_INFO resource, for a version
"A.B.C.D", or with --header its strings as a C++ header (qpack's LAUNCHER_OWN_STRINGS, which tell
the launcher's own strings from a release's):

    make_version_block.py [--header] OUTPUT A.B.C.D

The block is written here rather than by the resource compiler because the empty values must be
present with a value length of 0, which GNU windres does not write (it stores a lone NUL).
"""
import struct
import sys

PRODUCT = 'Quorbel Liraset Setup'
COMPANY = 'Quorbel Software'
COPYRIGHT = 'Copyright (C) 2026 Quorbel Software.'

VS_FFI_SIGNATURE = 0xFEEF04BD
VS_FFI_STRUCVERSION = 0x00010000
VS_FFI_FILEFLAGSMASK = 0x3F
VOS_NT_WINDOWS32 = 0x00040004
VFT_APP = 1
LANGUAGE_EN_US, CODE_PAGE_UNICODE = 0x0409, 0x04B0


def utf16z(text):
    return (text + '\0').encode('utf-16-le')


def pad4(data):
    return data + bytes(-len(data) % 4)


def node(key, value=b'', value_length=0, text=False, children=()):
    """One version-block node: wLength, wValueLength, wType, the key, the value, then the children,
    each starting on a 4-byte boundary. wLength counts no padding after the node's last byte."""
    body = pad4(struct.pack('<HHH', 0, value_length, 1 if text else 0) + utf16z(key))
    if value:
        body += value
    for child in children:
        body = pad4(body) + child
    return struct.pack('<H', len(body)) + body[2:]


def string(key, value):
    # An empty value is present with a value length of 0 and no bytes.
    if not value:
        return node(key, text=True)
    return node(key, utf16z(value), len(value) + 1, text=True)


def version_strings(version):
    a, b, c, d = (int(part) for part in version.split('.'))
    text_version = f'{a}, {b}, {c}, {d:04d}'
    return (
        ('Comments', ''), ('CompanyName', COMPANY), ('FileDescription', PRODUCT), ('FileVersion', text_version),
        ('InternalName', PRODUCT), ('LegalCopyright', COPYRIGHT), ('LegalTrademarks', ''),
        ('OriginalFilename', PRODUCT), ('PrivateBuild', ''), ('ProductName', PRODUCT),
        ('ProductVersion', text_version), ('SpecialBuild', ''),
    )


def version_block(version):
    a, b, c, d = (int(part) for part in version.split('.'))
    ms, ls = (a << 16) | b, (c << 16) | d
    fixed = struct.pack('<13I', VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ms, ls, ms, ls, VS_FFI_FILEFLAGSMASK, 0,
                        VOS_NT_WINDOWS32, VFT_APP, 0, 0, 0)
    strings = version_strings(version)
    table = node(f'{LANGUAGE_EN_US:04x}{CODE_PAGE_UNICODE:04x}', text=True,
                 children=[string(key, value) for key, value in strings])
    translation = node('Translation', struct.pack('<HH', LANGUAGE_EN_US, CODE_PAGE_UNICODE), 4)
    return node('VS_VERSION_INFO', fixed, len(fixed), children=[
        node('StringFileInfo', text=True, children=[table]),
        node('VarFileInfo', text=True, children=[translation]),
    ])


def strings_header(version):
    """The non-empty strings as a C++ array of key and value pairs (ASCII, as they are)."""
    lines = ['// Made by res/make_version_block.py: the launcher\'s own version strings.',
             '#pragma once', '', 'constexpr const char* LAUNCHER_OWN_STRINGS[][2] = {']
    lines += [f'    {{"{key}", "{value}"}},' for key, value in version_strings(version) if value]
    return '\n'.join(lines + ['};', ''])


if __name__ == '__main__':
    arguments = sys.argv[1:]
    header = arguments[:1] == ['--header']
    if header:
        arguments = arguments[1:]
    if len(arguments) != 2:
        sys.exit('usage: make_version_block.py [--header] OUTPUT A.B.C.D')
    if header:
        with open(arguments[0], 'w', encoding='ascii', newline='\n') as out:
            out.write(strings_header(arguments[1]))
    else:
        with open(arguments[0], 'wb') as out:
            out.write(version_block(arguments[1]))
