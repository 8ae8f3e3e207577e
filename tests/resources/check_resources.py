#!/usr/bin/python3
"""Checks the resource directory of a built launcher against the launcher's resource table, with
readers that are not ours: Python's pefile for the directory, wrestool (icoutils) and objdump -p
for the list and the directory entry, and a small walker of the version block written here.

    check_resources.py EXECUTABLE PACKAGE_FILE OBJDUMP

Prints one line per fault and exits 1 when there is any.
"""
import struct
import subprocess
import sys

import pefile

CHINESE_PRC = 0x0804
CODE_PAGE = 1252
RT_BITMAP, RT_ICON, RT_GROUP_ICON, RT_VERSION = 2, 3, 14, 16

# Order, icon id, size, bits per pixel, stored as PNG.
ICON_IMAGES = [
    (1, 32, 8, False), (2, 24, 8, False), (3, 16, 8, False), (4, 48, 24, False), (5, 256, 32, True),
    (6, 128, 32, False), (7, 48, 32, False), (8, 32, 32, False), (9, 24, 32, False), (10, 16, 32, False),
]

VERSION_STRINGS = [
    ('Comments', ''), ('CompanyName', 'Quorbel Software'), ('FileDescription', 'Quorbel Liraset Setup'),
    ('FileVersion', '1, 0, 1, 0901'), ('InternalName', 'Quorbel Liraset Setup'), ('LegalCopyright', None),
    ('LegalTrademarks', ''), ('OriginalFilename', 'Quorbel Liraset Setup'), ('PrivateBuild', ''),
    ('ProductName', 'Quorbel Liraset Setup'), ('ProductVersion', '1, 0, 1, 0901'), ('SpecialBuild', ''),
]

faults = []


def expect(condition, message):
    if not condition:
        faults.append(message)


def icon_bitmap_size(size, bits):
    """Bytes of an icon image in the bitmap form: header, colour table, colour rows, mask rows."""
    row = (size * bits + 31) // 32 * 4
    mask_row = (size + 31) // 32 * 4
    return 40 + (1024 if bits == 8 else 0) + size * row + size * mask_row


def read_resources(pe):
    """{(type, name, language): (data, code page)} from pefile's parse of the directory."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_key = str(kind.name) if kind.name is not None else kind.id
        for name in kind.directory.entries:
            name_key = str(name.name) if name.name is not None else name.id
            for language in name.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                found[(type_key, name_key, language.id)] = (data, entry.CodePage)
    return found


def check_bitmap(data):
    expect(len(data) == 172146, f'bitmap 106 is {len(data)} bytes, not 172146')
    fields = struct.unpack_from('<IiiHHIIiiII', data)
    expect(fields == (40, 403, 142, 1, 24, 0, 0, 2834, 2834, 0, 0), f'bitmap 106 header is {fields}')
    expect(len(data) == 40 + 142 * 1212 + 2, 'bitmap 106 rows are not 142 x 1212 bytes and 2 trailing bytes')


def check_icons(resources):
    group = resources.get((RT_GROUP_ICON, 101, CHINESE_PRC), (b'', 0))[0]
    expect(len(group) == 146, f'icon group 101 is {len(group)} bytes, not 146')
    if len(group) != 146:
        return
    expect(struct.unpack_from('<HHH', group) == (0, 1, 10), 'icon group 101 header is not reserved 0, type 1, 10 images')
    for order, (icon_id, size, bits, png) in enumerate(ICON_IMAGES):
        entry = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * order)
        image = resources.get((RT_ICON, icon_id, CHINESE_PRC), (b'', 0))[0]
        expected = (size % 256, size % 256, 0, 0, 1, bits, len(image), icon_id)
        expect(entry == expected, f'icon group entry {order + 1} is {entry}, not {expected}')
        if png:
            expect(image[:8] == b'\x89PNG\r\n\x1a\n', f'icon {icon_id} is not a PNG')
            width, height, depth, colour = struct.unpack_from('>IIBB', image, 16)
            expect((width, height, depth, colour) == (256, 256, 8, 6),
                   f'icon {icon_id} PNG is {width}x{height}, depth {depth}, colour type {colour}')
        else:
            expect(len(image) == icon_bitmap_size(size, bits),
                   f'icon {icon_id} is {len(image)} bytes, not {icon_bitmap_size(size, bits)}')
            header = struct.unpack_from('<IiiHH', image)
            expect(header == (40, size, 2 * size, 1, bits), f'icon {icon_id} header is {header}')


def walk_version_node(data, at):
    """(key, value length, type, value bytes, children, end) of the node at `at`."""
    length, value_length, kind = struct.unpack_from('<HHH', data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b'\0\0':
        key_end += 2
    key = data[at + 6:key_end].decode('utf-16-le')
    pos = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[pos:pos + value_bytes]
    pos = (pos + value_bytes + 3) & ~3
    children = []
    while pos < end:
        child = walk_version_node(data, pos)
        children.append(child)
        pos = (child[5] + 3) & ~3
    return key, value_length, kind, value, children, end


def check_version(data):
    expect(len(data) == 972, f'version block is {len(data)} bytes, not 972')
    key, value_length, _, fixed, children, end = walk_version_node(data, 0)
    expect(key == 'VS_VERSION_INFO' and value_length == 52 and end == len(data), 'version block root is wrong')
    expected_fixed = (0xFEEF04BD, 0x00010000, 0x00010000, 0x00010385, 0x00010000, 0x00010385, 0x3F, 0,
                      0x00040004, 1, 0, 0, 0)
    expect(struct.unpack('<13I', fixed) == expected_fixed, f'fixed file info is {struct.unpack("<13I", fixed)}')
    expect([c[0] for c in children] == ['StringFileInfo', 'VarFileInfo'], 'version block children are wrong')
    tables = children[0][4]
    expect([t[0] for t in tables] == ['040904b0'], 'the string table is not "040904b0" alone')
    strings = tables[0][4]
    expect([s[0] for s in strings] == [k for k, _ in VERSION_STRINGS], f'version keys are {[s[0] for s in strings]}')
    for (key, expected), (_, length, kind, value, _, _) in zip(VERSION_STRINGS, strings):
        text = value.decode('utf-16-le').rstrip('\0')
        if expected == '':
            expect(length == 0 and value == b'', f'"{key}" is not empty with value length 0')
        elif expected is None:
            expect(len(text) > 0 and length == len(text) + 1, f'"{key}" has no text')
        else:
            expect(text == expected and length == len(expected) + 1 and kind == 1, f'"{key}" is "{text}"')
    translation = children[1][4]
    expect(len(translation) == 1 and translation[0][0] == 'Translation'
           and struct.unpack('<HH', translation[0][3]) == (0x0409, 0x04B0), 'Translation is not 0x0409, 0x04B0')


def check_with_pefile(pe):
    fixed = pe.VS_FIXEDFILEINFO[0]
    expect((fixed.FileVersionMS, fixed.FileVersionLS, fixed.FileOS, fixed.FileType) ==
           (0x00010000, 0x00010385, 0x00040004, 1), 'pefile reads other fixed file info')
    tables = [t for info in pe.FileInfo[0] if info.Key == b'StringFileInfo' for t in info.StringTable]
    expect(len(tables) == 1 and tables[0].LangID == b'040904b0', 'pefile finds another string table')
    if tables:
        read = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
        expect(list(read) == [k for k, _ in VERSION_STRINGS], f'pefile reads keys {list(read)}')
        for key, expected in VERSION_STRINGS:
            expect(expected is None or read.get(key) == expected, f'pefile reads "{key}" as "{read.get(key)}"')


def check_with_wrestool(executable, resources):
    listing = subprocess.run(['wrestool', '-l', executable], capture_output=True, text=True, check=True).stdout
    seen = set()
    for line in listing.splitlines():
        fields = dict(part.split('=', 1) for part in line.replace('[', ' ').replace(']', ' ').split()
                      if part.startswith('--') and '=' in part)
        kind = fields['--type'].strip("'")
        seen.add((int(kind) if kind.isdigit() else kind, int(fields['--name']), int(fields['--language'])))
        size = int(line.rsplit('size=', 1)[1].rstrip(']'))
        key = (int(kind) if kind.isdigit() else kind, int(fields['--name']), int(fields['--language']))
        expect(key in resources and len(resources[key][0]) == size, f'wrestool lists {line}')
    expect(seen == set(resources), f'wrestool lists {sorted(map(str, seen))}')


def check_with_objdump(objdump, executable, pe):
    dump = subprocess.run([objdump, '-p', executable], capture_output=True, text=True, check=True).stdout
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2]
    line = next((l for l in dump.splitlines() if l.startswith('Entry 2 ')), '')
    expect(f'{directory.Size:08x} Resource Directory' in line, f'objdump shows the resource directory as "{line}"')
    expect('manifest' not in dump.lower(), 'objdump shows a manifest')


def main():
    executable, package_file, objdump = sys.argv[1:4]
    with open(package_file, 'rb') as f:
        package = f.read()
    pe = pefile.PE(executable)
    resources = read_resources(pe)
    expected_keys = {('PACKAGE', 105, 0), (RT_BITMAP, 106, CHINESE_PRC), (RT_GROUP_ICON, 101, CHINESE_PRC),
                     (RT_VERSION, 1, CHINESE_PRC)} | {(RT_ICON, i, CHINESE_PRC) for i, _, _, _ in ICON_IMAGES}
    expect(set(resources) == expected_keys,
           f'resources are {sorted(map(str, resources))}, extra {sorted(map(str, set(resources) - expected_keys))}')
    for key, (_, code_page) in resources.items():
        expect(code_page == CODE_PAGE, f'resource {key} has code page {code_page}')
    expect(resources.get(('PACKAGE', 105, 0), (b'',))[0] == package, 'PACKAGE 105 is not the package stream')
    check_bitmap(resources.get((RT_BITMAP, 106, CHINESE_PRC), (b'\0' * 40,))[0])
    check_icons(resources)
    check_version(resources.get((RT_VERSION, 1, CHINESE_PRC), (b'',))[0])
    check_with_pefile(pe)
    check_with_wrestool(executable, resources)
    check_with_objdump(objdump, executable, pe)
    expect(pe.OPTIONAL_HEADER.CheckSum in (0, pe.generate_checksum()), 'the image checksum is wrong')
    for fault in faults:
        print(f'{executable}: {fault}')
    if not faults:
        print(f'{executable}: {len(resources)} resources as required')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
