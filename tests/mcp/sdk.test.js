// The server as real clients see it: the official MCP TypeScript SDK client starts
// `dayweaver --mcp` as a child process and uses every tool against a fresh data folder.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

import { freshHome, killLeftovers, RawServer, serverPath, toolCall } from "./harness.js";

async function connect(env) {
  const transport = new StdioClientTransport({ command: serverPath, args: ["--mcp"], env, stderr: "pipe" });
  let stderr = "";
  const client = new Client({ name: "dayweaver-tests", version: "1.0.0" });
  await client.connect(transport);
  transport.stderr?.on("data", (chunk) => (stderr += chunk));
  return { client, stderr: () => stderr };
}

// The tool's answer: its structured content, checked against the text part.
async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.notEqual(result.isError, true, `${name}: ${result.content?.[0]?.text}`);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}

async function failure(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, true, `${name} should fail`);
  assert.equal(result.structuredContent, undefined);
  return result.content[0].text;
}

after(killLeftovers);

// The server introduces itself with the app's own version.
const appVersion = JSON.parse(readFileSync(new URL("../../native/shell.json", import.meta.url), "utf8")).version;

describe("the official SDK client", { timeout: 60_000 }, () => {
  let home;
  let session;
  before(async () => {
    home = freshHome();
    session = await connect(home.env);
  });
  after(async () => {
    await session.client.close();
    assert.equal(session.stderr(), "");
    home.dispose();
  });

  test("connects and learns who the server is", () => {
    assert.deepEqual(session.client.getServerVersion(), { name: "dayweaver", title: "Dayweaver", version: appVersion });
    assert.deepEqual(session.client.getServerCapabilities(), { tools: {} });
    assert.match(session.client.getInstructions(), /^Dayweaver is the user's day planner\./);
  });

  test("lists the tools with object input schemas", async () => {
    const { tools } = await session.client.listTools();
    assert.equal(tools.length, 11);
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, "object", tool.name);
      assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
      for (const key of ["anyOf", "oneOf", "allOf"]) assert.equal(tool.inputSchema[key], undefined);
      assert.equal(tool.annotations.destructiveHint, ["update_task", "complete_task"].includes(tool.name), tool.name);
      assert.equal(tool.annotations.openWorldHint, false, tool.name);
      assert.equal(typeof tool.title, "string", tool.name);
      // The client checks every structured answer of this session against it.
      assert.equal(tool.outputSchema.type, "object", tool.name);
      assert.equal(typeof tool.description, "string");
    }
    assert.deepEqual(
      tools.map((t) => t.name),
      ["list_tasks", "get_task", "create_task", "update_task", "complete_task", "add_task_update",
       "start_or_stop_timer", "list_notes", "add_note", "list_routines", "time_report"],
    );
  });

  test("creates, reads, changes and completes a task", async () => {
    const created = await call(session.client, "create_task", {
      title: "  Write the quarterly report ",
      project: "Work",
      bucket: "this_week",
      due_date: "2026-03-05",
      estimate_minutes: 90,
      notes: "Numbers from finance",
      remind_at: "2026-03-05T09:30",
    });
    assert.equal(created.title, "Write the quarterly report");
    assert.equal(created.due_date, "2026-03-05");
    assert.equal(created.remind_at, "2026-03-05T09:30");
    assert.equal(created.estimate_minutes, 90);
    assert.equal(created.bucket, "this_week");
    const id = created.id;

    const updated = await call(session.client, "update_task", { id, priority: "urgent", due_date: "", status: "waiting" });
    assert.equal(updated.priority, "urgent");
    assert.equal(updated.due_date, null);
    assert.equal(updated.status, "waiting");

    const commented = await call(session.client, "add_task_update", { id, body: "Draft sent to Ann" });
    assert.deepEqual(commented.updates.map((u) => u.body), ["Draft sent to Ann"]);
    assert.match(commented.updates[0].at, /^\d{4}-\d\d-\d\dT\d\d:\d\d$/);
    assert.deepEqual(commented.files, []);

    const detail = await call(session.client, "get_task", { id });
    assert.equal(detail.notes, "Numbers from finance");
    assert.equal(detail.updates.length, 1);

    assert.equal((await call(session.client, "start_or_stop_timer", { id })).timer_running, true);
    assert.equal((await call(session.client, "start_or_stop_timer", { id })).timer_running, false);

    const listed = await call(session.client, "list_tasks", { project: "work" });
    assert.equal(listed.count, 1);
    assert.equal(listed.tasks[0].id, id);
    assert.match(listed.today, /^\d{4}-\d\d-\d\d$/);

    const done = await call(session.client, "complete_task", { id });
    assert.equal(done.status, "done");
    assert.match(done.completed, /^\d{4}-\d\d-\d\dT\d\d:\d\d$/);
    assert.equal((await call(session.client, "list_tasks", {})).count, 0);
    assert.equal((await call(session.client, "list_tasks", { include_done_days: 1 })).count, 1);
  });

  test("adds and lists quick notes", async () => {
    assert.deepEqual(await call(session.client, "add_note", { body: "  call the plumber  " }), { added: "call the plumber" });
    const { notes } = await call(session.client, "list_notes", {});
    assert.equal(notes[0].body, "call the plumber");
  });

  test("lists routines and reports tracked time", async () => {
    assert.deepEqual(await call(session.client, "list_routines", {}), { routines: [] });
    const today = (await call(session.client, "list_tasks", {})).today;
    const report = await call(session.client, "time_report", { from_date: today, to_date: today });
    assert.equal(report.from_date, today);
    assert.equal(report.to_date, today);
    assert.equal(report.tasks_added, 1);
    assert.deepEqual(report.done.map((t) => t.title), ["Write the quarterly report"]);
    assert.equal(typeof report.tracked_minutes_total, "number");
    assert.deepEqual(report.overdue, []);
    assert.equal(await failure(session.client, "time_report", { from_date: today, to_date: "1999-01-01" }),
      "to_date must be on or after from_date.");
  });

  test("tool failures come back as error results with the plan's texts", async () => {
    assert.equal(await failure(session.client, "get_task", { id: "1" }), "id is needed.");
    assert.equal(await failure(session.client, "get_task", { id: 999 }), "Query returned no rows");
    assert.equal(await failure(session.client, "create_task", { title: "x", due_date: "2026-02-30" }),
      '"2026-02-30" isn\'t a YYYY-MM-DD date.');
    assert.equal(await failure(session.client, "update_task", { id: 1, estimate_minutes: 1.5 }),
      "estimate_minutes must be a whole number.");
    assert.equal(await failure(session.client, "add_note", { body: "   " }), "Write the note in body.");
    assert.equal(await failure(session.client, "no_such_tool", {}), "Unknown tool no_such_tool.");
  });

  test("an argument of the wrong type or not declared is refused by name, not taken as absent or dropped", async () => {
    const before = await call(session.client, "list_tasks", {});
    for (const [name, args, error] of [
      ["list_tasks", { bucket: 5 }, "invalid args `bucket` for tool `list_tasks`: invalid type: an integer, expected a string"],
      ["list_tasks", { include_done_days: "7" },
        "invalid args `include_done_days` for tool `list_tasks`: invalid type: a string, expected i64"],
      ["create_task", { title: "typed", colour: "red" },
        "invalid args `colour` for tool `create_task`: unknown field `colour`, expected one of `bucket`, `due_date`, " +
        "`estimate_minutes`, `notes`, `priority`, `project`, `remind_at`, `title`"],
      ["create_task", { title: "typed", project: ["Home"] },
        "invalid args `project` for tool `create_task`: invalid type: an array, expected a string"],
      ["update_task", { id: 1, priority: true },
        "invalid args `priority` for tool `update_task`: invalid type: a boolean, expected a string"],
      ["update_task", { id: 1, due_date: 20260305 },
        "invalid args `due_date` for tool `update_task`: invalid type: an integer, expected a string"],
    ]) {
      assert.equal(await failure(session.client, name, args), error, `${name} ${JSON.stringify(args)}`);
    }
    // Nothing was written, and null still stands for an argument left out.
    assert.deepEqual(await call(session.client, "list_tasks", { bucket: null }), before);
  });
});

describe("a plan an earlier version left", { timeout: 60_000 }, () => {
  test("is mended at start: a done task's running timer ends at its completion, next week's tasks move on", async () => {
    const home = freshHome();
    const first = new RawServer(home.env);
    for (const [id, bucket] of [[1, "today"], [2, "next_week"]]) {
      const created = await first.request(toolCall(id, "create_task", { title: `Task ${id}`, bucket }));
      assert.equal(created.result.structuredContent.id, id);
    }
    assert.deepEqual(await first.close(), { code: 0, signal: null });
    // Done an hour ago with its clock still running since half an hour before that; the buckets
    // last moved on in a week long gone, and task 2 was put in next week before this one began.
    const now = Math.floor(Date.now() / 1000);
    execFileSync("sqlite3", [home.dbPath, `
      UPDATE tasks SET status = 'done', completed_at = ${now - 3600}, timer_started_at = ${now - 5400} WHERE id = 1;
      UPDATE tasks SET updated_at = ${now - 8 * 86_400} WHERE id = 2;
      INSERT OR REPLACE INTO plan_meta (key, value) VALUES ('buckets_rolled_week', '2020-01-06');`]);

    const { client } = await connect(home.env);
    const mended = await call(client, "get_task", { id: 1 });
    assert.equal(mended.timer_running, false);
    assert.equal(mended.tracked_minutes, 30);
    assert.equal((await call(client, "get_task", { id: 2 })).bucket, "this_week");
    await client.close();
    home.dispose();
  });
});

describe("two writers on one database", { timeout: 120_000 }, () => {
  test("the server and a second connection both make progress and no write is lost", async () => {
    const home = freshHome();
    const a = new RawServer(home.env);
    const b = new RawServer(home.env);
    const perServer = 150;
    // Pipelined writes from both at once: each commit contends with the other process.
    let batchA = "";
    let batchB = "";
    for (let i = 0; i < perServer; i++) {
      batchA += JSON.stringify(toolCall(i, "create_task", { title: `a${i}`, notes: "n" })) + "\n";
      batchB += JSON.stringify(toolCall(i, "add_task_update", { id: 1, body: `b${i}` })) + "\n";
    }
    a.write(JSON.stringify(toolCall("first", "create_task", { title: "first" })) + "\n");
    assert.equal((await a.next()).result.structuredContent.id, 1);
    a.write(batchA);
    b.write(batchB);
    for (const server of [a, b]) {
      for (let i = 0; i < perServer; i++) {
        const reply = await server.next();
        assert.equal(reply.id, i);
        assert.notEqual(reply.result.isError, true, reply.result.content[0].text);
      }
    }
    const listed = await a.request(toolCall("count", "list_tasks", {}));
    assert.equal(listed.result.structuredContent.count, perServer + 1);
    const first = await b.request(toolCall("first", "get_task", { id: 1 }));
    assert.equal(first.result.structuredContent.updates.length, perServer);
    for (const server of [a, b]) {
      assert.deepEqual(await server.close(), { code: 0, signal: null });
      assert.equal(server.stderr, "");
    }
    home.dispose();
  });
});
