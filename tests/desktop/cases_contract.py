"""The command contract through the real bridge: the same table of calls that the browser
preview's unit test runs (web/src/data/contract/calls.json), on a fresh plan, answered alike."""

import json
from pathlib import Path

TABLE = Path(__file__).resolve().parents[2] / "web" / "src" / "data" / "contract" / "calls.json"


def resolve(value, saved):
    """Puts saved values in place of "$name" texts."""
    if isinstance(value, str) and value.startswith("$"):
        return saved[value[1:]]
    if isinstance(value, list):
        return [resolve(v, saved) for v in value]
    if isinstance(value, dict):
        return {k: resolve(v, saved) for k, v in value.items()}
    return value


def mismatch(expected, actual, path="answer"):
    """Where `actual` departs from `expected` (objects by the keys given, arrays element by
    element), or None when it matches."""
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return f"{path} is {actual!r}, not an object"
        for key, want in expected.items():
            if key not in actual:
                return f"{path} has no key {key!r}"
            found = mismatch(want, actual[key], f"{path}.{key}")
            if found:
                return found
        return None
    if isinstance(expected, list):
        if not isinstance(actual, list) or len(actual) != len(expected):
            return f"{path} is {actual!r}, expected {len(expected)} elements"
        for i, (want, got) in enumerate(zip(expected, actual)):
            found = mismatch(want, got, f"{path}[{i}]")
            if found:
                return found
        return None
    # JSON numbers: the native side may write an integral double as 1.0.
    if expected != actual or isinstance(expected, bool) != isinstance(actual, bool):
        return f"{path} is {actual!r}, expected {expected!r}"
    return None


def at(value, path):
    for key in path.split("."):
        value = value[int(key)] if isinstance(value, list) else value[key]
    return value


def invoke(app, command, args):
    """Calls a command over the bridge; answers ("ok", value) or ("error", text). The value comes
    back as the page's own JSON text, so the keys keep the order the page received them in
    (WebDriver's own serialisation does not keep it)."""
    outcome, text = app.run_async(
        "try { return ['ok', JSON.stringify(await window.__DAYWEAVER__.invoke(args[0], args[1]))]; }"
        " catch (e) { return ['error', typeof e === 'string' ? e : 'not a text: ' + String(e)]; }",
        command, args)
    return (outcome, json.loads(text)) if outcome == "ok" else (outcome, text)


def test_commands_answer_the_contract_table(app, _):
    table = json.loads(TABLE.read_text())
    saved = {}
    problems = []
    for index, call in enumerate(table["calls"], 1):
        where = f"call {index}: {call['command']} {json.dumps(call['args'], ensure_ascii=False)}"
        outcome, answer = invoke(app, call["command"], resolve(call["args"], saved))
        if outcome == "error":
            if answer != call.get("fails"):
                problems.append(f"{where} failed with {answer!r}, expected {call.get('fails', 'an answer')!r}")
            continue
        if "fails" in call:
            problems.append(f"{where} answered {answer!r} instead of failing with {call['fails']!r}")
            continue
        if "answers" in call:
            found = mismatch(resolve(call["answers"], saved), answer)
            if found:
                problems.append(f"{where}: {found}")
        if "keys" in call:
            want = table["records"][call["keys"]]
            for record in answer if isinstance(answer, list) else [answer]:
                if list(record) != want:
                    problems.append(f"{where}: keys {list(record)}, expected {want}")
        for name, path in call.get("save", {}).items():
            saved[name] = at(answer, path)
    assert not problems, "\n".join(problems)
