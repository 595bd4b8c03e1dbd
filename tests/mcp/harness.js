// Shared helpers: where the server executable is, a fresh data folder per test, and a raw
// client that speaks to `dayweaver --mcp` through pipes, one line at a time.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const serverPath = resolve(process.env.DAYWEAVER_BIN ?? join(here, "../../build/dayweaver"));

// A temporary HOME and XDG_DATA_HOME, removed by `dispose`.
export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), "dayweaver-mcp-"));
  const env = { HOME: home, XDG_DATA_HOME: join(home, "data"), PATH: process.env.PATH ?? "/usr/bin:/bin", TZ: "UTC" };
  return {
    home,
    env,
    dbPath: join(home, "data", "com.harrowly.dayweaver", "dayweaver.sqlite"),
    dispose: () => rmSync(home, { recursive: true, force: true }),
  };
}

const running = new Set();

// Ends the servers a failed test left running, so the test process can finish.
export function killLeftovers() {
  for (const child of running) child.kill("SIGKILL");
}

// The server as a child process with raw access to its streams.
export class RawServer {
  constructor(env, args = ["--mcp"], command = serverPath) {
    this.child = spawn(command, args, { env, stdio: ["pipe", "pipe", "pipe"] });
    running.add(this.child);
    this.child.on("exit", () => running.delete(this.child));
    this.lines = [];
    this.waiters = [];
    this.pending = Buffer.alloc(0);
    this.stderr = "";
    this.child.stdout.on("data", (chunk) => {
      this.pending = Buffer.concat([this.pending, chunk]);
      for (let end; (end = this.pending.indexOf(10)) >= 0; ) {
        this.lines.push(this.pending.subarray(0, end).toString("utf8"));
        this.pending = this.pending.subarray(end + 1);
      }
      this.#wake();
    });
    this.child.stderr.on("data", (chunk) => (this.stderr += chunk));
    this.stdoutEnded = new Promise((done) => this.child.stdout.on("end", () => (this.#wake(), done())));
    this.exited = new Promise((done) => this.child.on("exit", (code, signal) => done({ code, signal })));
    this.ended = false;
    this.child.stdout.on("end", () => (this.ended = true));
  }

  #wake() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const wake of waiters) wake();
  }

  write(data) {
    this.child.stdin.write(data);
  }

  send(message) {
    this.write(JSON.stringify(message) + "\n");
  }

  // The next reply line as written (text), or null when standard output ended first.
  async nextLine() {
    while (this.lines.length === 0) {
      if (this.ended) return null;
      await new Promise((wake) => this.waiters.push(wake));
    }
    return this.lines.shift();
  }

  async next() {
    const line = await this.nextLine();
    return line === null ? null : JSON.parse(line);
  }

  async request(message) {
    this.send(message);
    return this.next();
  }

  // Closes standard input and waits for the process to end.
  async close() {
    this.child.stdin.end();
    await this.stdoutEnded;
    return this.exited;
  }
}

export function toolCall(id, name, args) {
  return { jsonrpc: "2.0", id, method: "tools/call", params: { name, arguments: args } };
}
