// What an SDK hides: the exact lines on the wire, framing, notifications and shutdown.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, beforeEach, describe, test } from "node:test";

import { freshHome, killLeftovers, RawServer, serverPath, toolCall } from "./harness.js";

after(killLeftovers);

describe("dayweaver --mcp on the wire", { timeout: 30_000 }, () => {
  let home;
  let server;
  beforeEach(() => {
    home = freshHome();
    server = new RawServer(home.env);
  });
  afterEach(async () => {
    const { code } = await server.close();
    assert.equal(code, 0);
    assert.equal(server.stderr, "", "nothing on standard error");
    home.dispose();
  });

  test("answers a server/discover probe at once with -32601, then initializes", async () => {
    server.write('{"jsonrpc":"2.0","id":"discover-1","method":"server/discover","params":{}}\n');
    assert.equal(
      await server.nextLine(),
      '{"error":{"code":-32601,"message":"Unknown method server/discover"},"id":"discover-1","jsonrpc":"2.0"}',
    );
    const init = await server.request({
      jsonrpc: "2.0",
      id: 0,
      method: "initialize",
      params: { protocolVersion: "2024-11-05", capabilities: {}, clientInfo: { name: "raw", version: "1" } },
    });
    assert.equal(init.result.protocolVersion, "2024-11-05");
  });

  test("writes compact lines with keys in byte order", async () => {
    server.write('{"jsonrpc":"2.0","id":7,"method":"ping"}\n');
    assert.equal(await server.nextLine(), '{"id":7,"jsonrpc":"2.0","result":{}}');
    server.send(toolCall(8, "add_note", { body: "Zeta" }));
    assert.equal(
      await server.nextLine(),
      '{"id":8,"jsonrpc":"2.0","result":{"content":[{"text":"{\\n  \\"added\\": \\"Zeta\\"\\n}","type":"text"}],"structuredContent":{"added":"Zeta"}}}',
    );
  });

  test("a line that is not JSON answers -32700 with id null and serving goes on", async () => {
    server.write("{\n");
    const reply = await server.next();
    assert.equal(reply.id, null);
    assert.equal(reply.error.code, -32700);
    assert.match(reply.error.message, /^Parse error: /);
    server.write('{"id":1,"method":"ping"}\n');
    assert.deepEqual(await server.next(), { id: 1, jsonrpc: "2.0", result: {} });
  });

  test("notifications, tools/call without id and blank lines get no reply and change nothing", async () => {
    server.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n');
    server.send({ jsonrpc: "2.0", method: "tools/call", params: { name: "add_note", arguments: { body: "ghost" } } });
    server.write("\n   \t \n\r\n");
    server.send({ jsonrpc: "2.0", id: "after", method: "ping" });
    assert.deepEqual(await server.next(), { id: "after", jsonrpc: "2.0", result: {} });
    const notes = await server.request(toolCall(2, "list_notes", {}));
    assert.deepEqual(notes.result.structuredContent, { notes: [] });
  });

  test("several requests in one write are each answered once, in order", async () => {
    server.write(['{"id":1,"method":"ping"}', '{"id":2,"method":"ping"}', '{"id":3,"method":"tools/list"}', ""].join("\n"));
    assert.equal((await server.next()).id, 1);
    assert.equal((await server.next()).id, 2);
    const list = await server.next();
    assert.equal(list.id, 3);
    assert.equal(list.result.tools.length, 11);
    server.send({ id: 4, method: "ping" });
    assert.equal((await server.next()).id, 4, "no extra replies in between");
  });

  test("a request split across writes is answered once", async () => {
    // The first reply proves the server has read the first piece before the rest is sent.
    server.write('{"id":0,"method":"ping"}\n{"id":1,"me');
    assert.equal((await server.next()).id, 0);
    server.write('thod":"pi');
    server.write('ng"}\n');
    assert.equal((await server.next()).id, 1);
    server.send({ id: 2, method: "ping" });
    assert.equal((await server.next()).id, 2);
  });

  test("handles a 1 MiB line", async () => {
    const body = "x".repeat(20_000);
    // A megabyte of white space inside the JSON: every argument must be one the tool declares.
    server.write(JSON.stringify(toolCall(1, "add_note", { body })).replace(/}$/, `${" ".repeat(1024 * 1024)}}`) + "\n");
    const reply = await server.next();
    assert.equal(reply.result.structuredContent.added.length, body.length);
  });

  test("a text past its cap is refused naming the field", async () => {
    const reply = await server.request(toolCall(1, "add_note", { body: "x".repeat(20_001) }));
    assert.equal(reply.result.isError, true);
    assert.equal(reply.result.content[0].text, "The note is too long: at most 20000 characters.");
  });

  test("a line past 4 MiB answers -32700 with id null and serving goes on", async () => {
    for (const line of ['{"id":1,"method":"ping","x":"' + "y".repeat(5 << 20) + '"}', "z".repeat(5 << 20)]) {
      server.write(line.slice(0, 1 << 20));
      server.write(line.slice(1 << 20) + "\n");
      const reply = await server.next();
      assert.equal(reply.id, null);
      assert.equal(reply.error.code, -32700);
      assert.equal(reply.error.message, "Parse error: the line is longer than 4194304 bytes");
    }
    server.write('{"id":2,"method":"ping"}\n');
    assert.equal(await server.nextLine(), '{"id":2,"jsonrpc":"2.0","result":{}}');
  });

  test("a line that is not UTF-8 answers -32700 with id null and serving goes on", async () => {
    server.write(Buffer.concat([Buffer.from('{"id":2,"method":"ping","x":"'), Buffer.from([0xff, 0xfe]), Buffer.from('"}\n')]));
    const reply = await server.next();
    assert.equal(reply.id, null);
    assert.equal(reply.error.code, -32700);
    server.write('{"id":3,"method":"ping"}\n');
    assert.equal(await server.nextLine(), '{"id":3,"jsonrpc":"2.0","result":{}}');
  });

  test("initialize answers a version the server speaks", async () => {
    for (const [asked, answered] of [
      ["2025-03-26", "2025-03-26"],
      ["2025-11-25", "2025-11-25"],
      ["1999-01-01", "2025-11-25"],
    ]) {
      const init = await server.request({ jsonrpc: "2.0", id: 1, method: "initialize", params: { protocolVersion: asked } });
      assert.equal(init.result.protocolVersion, answered);
    }
  });

  test("CR LF line ends work", async () => {
    server.write('{"id":1,"method":"ping"}\r\n{"id":2,"method":"initialize"}\r\n');
    assert.equal(await server.nextLine(), '{"id":1,"jsonrpc":"2.0","result":{}}');
    assert.equal((await server.next()).result.protocolVersion, "2025-06-18");
  });

  test("ids of every kind are echoed unchanged", async () => {
    for (const id of [null, "abc", 0, -5, 2.5, 9007199254740991]) {
      server.send({ jsonrpc: "2.0", id, method: "ping" });
      assert.deepEqual((await server.next()).id, id);
    }
    for (const id of ["123456789012345678901234567890", "-9223372036854775809", "1e2"]) {
      server.write(`{"id":${id},"method":"ping"}\n`);
      assert.equal(await server.nextLine(), `{"id":${id},"jsonrpc":"2.0","result":{}}`);
    }
  });
});

describe("dayweaver --mcp ending", { timeout: 30_000 }, () => {
  test("closing standard input ends the process with status 0 after the last reply", async () => {
    const home = freshHome();
    const server = new RawServer(home.env);
    server.write('{"id":1,"method":"ping"}\n' + JSON.stringify(toolCall(2, "add_note", { body: "last" })) + "\n");
    server.child.stdin.end();
    assert.equal((await server.next()).id, 1);
    assert.equal((await server.next()).result.structuredContent.added, "last");
    assert.equal(await server.nextLine(), null);
    assert.deepEqual(await server.exited, { code: 0, signal: null });
    assert.equal(server.stderr, "");
    home.dispose();
  });

  test("a last line without a line feed is still answered", async () => {
    const home = freshHome();
    const server = new RawServer(home.env);
    server.write('{"id":1,"method":"ping"}');
    server.child.stdin.end();
    assert.equal((await server.next()).id, 1);
    assert.deepEqual(await server.exited, { code: 0, signal: null });
    home.dispose();
  });

  test("a write past the file-size limit answers an error and the server keeps serving", async () => {
    const home = freshHome();
    // 1 MiB for the new database, then notes until a write no longer fits.
    const server = new RawServer(home.env, ["-c", 'ulimit -f 1024 && exec "$0" --mcp', serverPath], "/bin/sh");
    let failed = null;
    for (let id = 1; id <= 200 && !failed; ++id) {
      const reply = await server.request(toolCall(id, "add_note", { body: "n".repeat(20_000) }));
      assert.ok(reply, server.stderr);
      if (reply.result.isError) failed = reply.result.content[0].text;
    }
    assert.ok(failed, "the limit was never reached");
    assert.match(failed, /full|disk|I\/O/i);
    assert.equal((await server.request({ id: "after", method: "ping" })).id, "after");
    assert.deepEqual(await server.close(), { code: 0, signal: null });
    home.dispose();
  });

  test("servers started at the same moment on a new data folder all start", async () => {
    const home = freshHome();
    const servers = Array.from({ length: 4 }, () => new RawServer(home.env));
    for (const server of servers) server.write('{"id":1,"method":"ping"}\n');
    for (const server of servers) {
      assert.equal((await server.next())?.id, 1, server.stderr);
      assert.deepEqual(await server.close(), { code: 0, signal: null });
      assert.equal(server.stderr, "");
    }
    home.dispose();
  });

  test("a database that cannot be opened is reported on standard error with status 1", async () => {
    const home = freshHome();
    mkdirSync(join(home.home, "data"), { recursive: true });
    writeFileSync(join(home.home, "data", "com.harrowly.dayweaver"), "a file where the folder should be");
    const server = new RawServer(home.env);
    const { code } = await server.close();
    assert.equal(code, 1);
    assert.match(server.stderr, /^Dayweaver MCP: could not open .*com\.harrowly\.dayweaver\/dayweaver\.sqlite: .+\n$/);
    assert.deepEqual(server.lines, []);
    home.dispose();
  });
});
