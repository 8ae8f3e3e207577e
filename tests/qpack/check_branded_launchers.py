#!/usr/bin/python3
"""Branded launchers of both builds, read back by readers that are not ours: pefile (every branded
resource and its language, the version strings and numbers), wrestool and icotool (the icon group
rebuilt as an .ico), objdump. qpack brand on a launcher gives the same resources as create does.

    check_branded_launchers.py QPACK SOURCE_DIR I686_LAUNCHER X86_64_LAUNCHER OBJDUMP
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import pefile

RT_ICON, RT_BITMAP, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 2, 14, 16, 24
GERMAN = 0x0407


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs).stdout


def resources(path):
    pe = pefile.PE(path)
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        key = str(kind.name) if kind.name is not None else kind.id
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found[(key, name.id)] = (pe.get_data(data.OffsetToData, data.Size), language.id)
    return pe, found


def icon_images(ico):
    count = struct.unpack_from('<H', ico, 4)[0]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from('<II', ico, 6 + 16 * i + 8)
        images.append(ico[offset:offset + size])
    return images


def check(path, brand, objdump):
    pe, found = resources(path)
    ico = open(os.path.join(brand, 'brand.ico'), 'rb').read()
    bmp = open(os.path.join(brand, 'brand.bmp'), 'rb').read()
    images = icon_images(ico)
    for index, image in enumerate(images, start=1):
        assert found[(RT_ICON, index)] == (image, GERMAN), f'{path}: icon {index}'
    assert (RT_ICON, len(images) + 1) not in found, f'{path}: the launcher\'s own icons stayed'
    group, language = found[(RT_GROUP_ICON, 101)]
    assert language == GERMAN and struct.unpack_from('<HHH', group) == (0, 1, 3), f'{path}: icon group'
    assert found[(RT_BITMAP, 106)] == (bmp[14:], GERMAN), f'{path}: splash bitmap'
    manifest, language = found[(RT_MANIFEST, 1)]
    assert b'level="highestAvailable"' in manifest and language == GERMAN, f'{path}: manifest'
    assert ('PACKAGE', 105) in found, f'{path}: no package'

    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b'StringFileInfo':
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    assert strings['CompanyName'] == 'Beispiel GmbH', strings
    assert strings['ProductName'] == 'Rechner für Zahlen', strings
    assert strings['FileVersion'] == '4.1.0.7' and strings['ProductVersion'] == '4.1.0.0', strings
    # The launcher's own strings that the release did not give are cleared: no other maker is named.
    assert strings['FileDescription'] == '' and strings['LegalCopyright'] == '', strings
    # A branded launcher is known by its own file's name unless the release names it otherwise.
    name = os.path.basename(path)
    assert strings['InternalName'] == name and strings['OriginalFilename'] == name, strings
    fixed = pe.VS_FIXEDFILEINFO[0]
    assert (fixed.FileVersionMS, fixed.FileVersionLS) == (0x00040001, 0x00000007), path
    assert (fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x00040001, 0), path
    assert pe.verify_checksum(), f'{path}: checksum'

    listed = run('wrestool', '-l', path).decode()
    for kind in ('--type=3 ', '--type=14 ', '--type=2 ', '--type=16 ', '--type=24 ', "--type='PACKAGE'"):
        assert kind in listed, f'{path}: wrestool lists no {kind}:\n{listed}'
    rebuilt = path + '.ico'
    with open(rebuilt, 'wb') as out:
        out.write(run('wrestool', '-x', '--type=14', '--name=101', path))
    sizes = run('icotool', '-l', rebuilt).decode()
    for size in ('--width=16 ', '--width=32 ', '--width=256 '):
        assert size in sizes, f'{path}: icotool sees no {size}:\n{sizes}'
    dump = run(objdump, '-p', path).decode()
    assert 'Resource Directory' in dump or '.rsrc' in dump, f'{path}: objdump'


def main():
    qpack, source, launchers, objdump = sys.argv[1], sys.argv[2], sys.argv[3:5], sys.argv[5]
    work = tempfile.mkdtemp()
    try:
        brand = os.path.join(work, 'brand')
        run('/usr/bin/python3', os.path.join(source, 'demo/make_brand_files.py'), brand)
        os.makedirs(os.path.join(work, 'in'))
        with open(os.path.join(work, 'in', 'setup.exe'), 'wb') as out:
            out.write(b'MZ setup')
        options = ['--icon', os.path.join(brand, 'brand.ico'), '--splash', os.path.join(brand, 'brand.bmp'),
                   '--version-info', 'CompanyName=Beispiel GmbH', '--version-info', 'ProductName=Rechner für Zahlen',
                   '--file-version', '4.1.0.7', '--product-version', '4.1.0.0',
                   '--execution-level', 'highestAvailable', '--language', '0x0407']
        os.makedirs(os.path.join(work, 'created'))
        os.makedirs(os.path.join(work, 'plain'))
        for index, launcher in enumerate(launchers):
            created = os.path.join(work, 'created', f'setup-{index}.exe')
            run(qpack, 'create', '--quiet', '--launcher', launcher, '--launch', 'setup.exe', '--output', created,
                *options, os.path.join(work, 'in'))
            check(created, brand, objdump)
            plain = os.path.join(work, 'plain', f'setup-{index}.exe')
            run(qpack, 'create', '--quiet', '--launcher', launcher, '--launch', 'setup.exe', '--output', plain,
                os.path.join(work, 'in'))
            run(qpack, 'brand', '--quiet', *options, plain)
            assert open(plain, 'rb').read() == open(created, 'rb').read(), 'brand differs from create'
            print(f'{launcher}: branded by create and by brand, read back by pefile, wrestool, icotool and objdump')
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
