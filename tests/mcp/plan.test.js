// Several servers on one plan, checked in the file itself afterwards (with the sqlite3 tool).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, existsSync, openSync, readFileSync, writeFileSync, writeSync } from "node:fs";
import { after, describe, test } from "node:test";

import { freshHome, killLeftovers, RawServer, toolCall } from "./harness.js";

after(killLeftovers);

// Rows of a query as arrays of numbers.
function rows(dbPath, sql) {
  const out = execFileSync("sqlite3", ["-readonly", "-separator", " ", dbPath, sql], { encoding: "utf8" });
  return out.trim().split("\n").filter(Boolean).map((line) => line.split(" ").map(Number));
}

describe("four servers toggling one timer", { timeout: 60_000 }, () => {
  test("no two runs overlap and no more time is tracked than passed", async () => {
    const home = freshHome();
    const servers = Array.from({ length: 4 }, () => new RawServer(home.env));
    const created = await servers[0].request(toolCall("new", "create_task", { title: "Shared" }));
    const id = created.result.structuredContent.id;
    const began = Math.floor(Date.now() / 1000);
    // Each server toggles as fast as it is answered for a few seconds, so that many toggles wait
    // for another's write across the turn of a second.
    const until = Date.now() + 4000;
    await Promise.all(servers.map(async (server) => {
      for (let n = 0; Date.now() < until; n++) {
        const reply = await server.request(toolCall(n, "start_or_stop_timer", { id }));
        assert.notEqual(reply.result.isError, true, reply.result.content[0].text);
      }
    }));
    const ended = Math.ceil(Date.now() / 1000);
    for (const server of servers) {
      assert.deepEqual(await server.close(), { code: 0, signal: null });
      assert.equal(server.stderr, "");
    }

    const entries = rows(home.dbPath, `SELECT started_at, ended_at FROM time_entries WHERE task_id = ${id} ORDER BY started_at, ended_at`);
    assert.ok(entries.length > 0, "the race recorded runs");
    for (let i = 1; i < entries.length; i++) {
      assert.ok(entries[i][0] >= entries[i - 1][1], `run ${entries[i]} overlaps run ${entries[i - 1]}`);
    }
    const [[tracked, running]] = rows(home.dbPath, `SELECT tracked_seconds, COALESCE(timer_started_at, 0) FROM tasks WHERE id = ${id}`);
    assert.equal(tracked, entries.reduce((sum, [start, end]) => sum + end - start, 0));
    assert.ok(tracked + (running ? ended - running : 0) <= ended - began, `${tracked} s tracked in ${ended - began} s`);
    home.dispose();
  });
});

describe("a plan known to be damaged", { timeout: 60_000 }, () => {
  const refusal = /^Dayweaver can't save changes: the plan file .*dayweaver\.sqlite is damaged \(([\s\S]+)\), and saving stopped so that nothing more is lost\. There is no good snapshot to go back to\./;

  async function plan(home, titles) {
    const server = new RawServer(home.env);
    for (const [n, title] of titles.entries()) {
      const reply = await server.request(toolCall(n, "create_task", { title, notes: "x".repeat(2000) }));
      assert.notEqual(reply.result.isError, true, reply.result.content[0].text);
    }
    assert.deepEqual(await server.close(), { code: 0, signal: null });
  }

  test("after the window left its marker, writes are refused with the way back and reads go on", async () => {
    const home = freshHome();
    await plan(home, ["Kept"]);
    writeFileSync(`${home.dbPath}.damaged`, "*** in database main ***\nPage 7: btreeInitPage() returns error code 11\n");
    const server = new RawServer(home.env);
    for (const [n, [name, args]] of [["create_task", { title: "Lost" }], ["add_note", { body: "lost" }]].entries()) {
      const reply = await server.request(toolCall(n, name, args));
      assert.equal(reply.result.isError, true, name);
      assert.match(reply.result.content[0].text, refusal);
      assert.match(reply.result.content[0].text, /btreeInitPage/);
    }
    const listed = await server.request(toolCall("list", "list_tasks", {}));
    assert.deepEqual(listed.result.structuredContent.tasks.map((t) => t.title), ["Kept"]);
    assert.deepEqual(await server.close(), { code: 0, signal: null });
    home.dispose();
  });

  test("SQLite's corruption error marks the plan, and the write that met it and every later one are refused", async () => {
    const home = freshHome();
    await plan(home, Array.from({ length: 50 }, (_, i) => `Task ${i}`));
    // Junk over the task table's pages (the schema stays readable), as a failing disk might.
    execFileSync("sqlite3", [home.dbPath, "PRAGMA wal_checkpoint(TRUNCATE)"]);
    const pages = rows(home.dbPath, "SELECT DISTINCT pageno FROM dbstat WHERE name = 'tasks'").map(([page]) => page);
    assert.ok(pages.length > 10, `${pages.length} pages`);
    const fd = openSync(home.dbPath, "r+");
    for (const page of pages) writeSync(fd, Buffer.alloc(4096, 0x5a), 0, 4096, (page - 1) * 4096);
    closeSync(fd);
    const server = new RawServer(home.env);
    const created = await server.request(toolCall(1, "create_task", { title: "Lost" }));
    assert.equal(created.result.isError, true);
    assert.match(created.result.content[0].text, refusal);
    assert.ok(existsSync(`${home.dbPath}.damaged`), "the marker tells the other modes");
    assert.match(readFileSync(`${home.dbPath}.damaged`, "utf8"), /malformed|not a database/);
    const noted = await server.request(toolCall(2, "add_note", { body: "lost" }));
    assert.match(noted.result.content[0].text, refusal);
    assert.deepEqual(await server.close(), { code: 0, signal: null });
    home.dispose();
  });
});
