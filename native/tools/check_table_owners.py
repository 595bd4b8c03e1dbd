#!/usr/bin/python3
"""Every table has one owning module: SQL that names a table appears only in the sources of the
module that owns it. The others reach its rows through the owner's functions, so that a change
to a table (a column, an index, a journal of its writes) is made in one folder.

Usage: check_table_owners.py SRC_FOLDER. Prints each offending line and exits 1 when there is one.
"""

import re
import sys
from pathlib import Path

# The owner of each table, as a folder of src/.
OWNERS = {
    "tasks": "plan",
    "task_files": "plan",
    "task_comments": "plan",
    "quick_notes": "plan",
    "plan_activity": "plan",
    "time_entries": "plan",
    "plan_meta": "plan",
    "plan_journal": "plan",
    "routines": "routines",
    "sync_state": "sync",
    "sync_computers": "sync",
    "sync_rows": "sync",
    "sync_fields": "sync",
    "sync_outbox": "sync",
}

# A table named where SQL names one: after the keywords that take a table, or quoted as in
# pragma_table_info('tasks').
KEYWORDS = r"(?:FROM|JOIN|INTO|UPDATE|TABLE(?:\s+IF\s+(?:NOT\s+)?EXISTS)?|ON)"
PATTERNS = {
    table: re.compile(rf"\b{KEYWORDS}\s+{table}\b|'{table}'")
    for table in OWNERS
}


def offences(src: Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".cpp", ".h", ".in"} or not path.is_file():
            continue
        module = path.relative_to(src).parts[0]
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            for table, pattern in PATTERNS.items():
                if OWNERS[table] != module and pattern.search(line):
                    yield f"{path.relative_to(src)}:{number}: SQL on `{table}`, which {OWNERS[table]}/ owns: {line.strip()}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = list(offences(Path(sys.argv[1])))
    for offence in found:
        print(offence)
    if found:
        print(f"{len(found)} statement(s) outside their table's module: call the owner's functions instead")
        sys.exit(1)


if __name__ == "__main__":
    main()
