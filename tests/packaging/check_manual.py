#!/usr/bin/env python3
"""Keeps qpack's documents honest against the program itself:

    check_manual.py QPACK MANUAL COMPLETION DOCUMENT...

- every option that `qpack --help` and each command's --help name is in the manual page, and
  every option the manual page names is one of them;
- the bash completion offers exactly those options and the commands;
- every option on a line of the documents that names qpack (in prose or a command) is one of them,
  save the options of the other programs that such lines show beside it (listed below).
"""
import re
import subprocess
import sys

OPTION = re.compile(r'(?<![\w-])--[a-z][a-z0-9-]*[a-z0-9]')
# Options of other programs that stand on lines naming qpack: CTest's, osslsigncode's, xz's, dpkg's.
OTHERS = {'--output-on-failure', '--preset', '--test-dir', '--repeat', '--format', '--block-size', '--threads',
          '--build', '--target', '--install', '--prefix', '--fail-on'}


def run(qpack, *arguments):
    return subprocess.run([qpack, *arguments], capture_output=True, text=True, check=False).stdout


def main():
    qpack, manual, completion, *documents = sys.argv[1:]
    top = run(qpack, '--help')
    commands = sorted(set(re.findall(r'^  ([a-z]+) ', top, re.M)))
    helped = set(OPTION.findall(top)) | {'--help', '--version'}
    for command in commands:
        helped |= set(OPTION.findall(run(qpack, command, '--help')))
    faults = []

    page = open(manual, encoding='utf-8').read().replace('\\-', '-')
    in_page = set(OPTION.findall(page))
    faults += [f'{manual}: does not document {o}' for o in sorted(helped - in_page)]
    faults += [f'{manual}: names {o}, which qpack --help does not' for o in sorted(in_page - helped)]
    for command in commands:
        if f'qpack {command}' not in page:
            faults.append(f'{manual}: has no synopsis of qpack {command}')

    script = open(completion, encoding='utf-8').read()
    offered = set(OPTION.findall(script))
    faults += [f'{completion}: does not offer {o}' for o in sorted(helped - offered)]
    faults += [f'{completion}: offers {o}, which qpack does not take' for o in sorted(offered - helped)]
    faults += [f'{completion}: does not offer the command {c}' for c in commands if c not in script]

    for document in documents:
        for number, line in enumerate(open(document, encoding='utf-8'), 1):
            if not re.search(r'\bqpack\b', line):
                continue
            for option in OPTION.findall(line):
                if option not in helped and option not in OTHERS:
                    faults.append(f'{document}:{number}: names {option}, which qpack --help does not')

    for fault in faults:
        print(fault)
    print(f'{len(helped)} options of {len(commands)} commands checked against {manual}, {completion} and '
          f'{len(documents)} documents: {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
