// @vitest-environment node
// The preview answers the shared table of calls as the native side does (the desktop end-to-end
// suite runs the same table through the real bridge).
import { describe, expect, it } from 'vitest';
import { createPreviewBackend } from '../preview/backend';
import { BUCKET_VALUES, PRIORITY_VALUES, STATUS_VALUES } from '../types';
import { BUCKETS, PRIORITIES, STATUSES } from '../vocab';
import table from './calls.json';

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
interface Call {
  command: string;
  args: Record<string, Json>;
  answers?: Json;
  fails?: string;
  keys?: keyof typeof table.records;
  save?: Record<string, string>;
}

/** Puts saved values in place of "$name" texts. */
function resolve(value: Json, saved: Map<string, Json>): Json {
  if (typeof value === 'string' && value.startsWith('$')) {
    if (!saved.has(value.slice(1))) throw new Error(`nothing saved as ${value}`);
    return saved.get(value.slice(1))!;
  }
  if (Array.isArray(value)) return value.map((v) => resolve(v, saved));
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolve(v, saved)]));
  return value;
}

/** The expected value as a matcher: objects by the keys given, arrays element by element. */
function subset(expected: Json): unknown {
  if (Array.isArray(expected)) return expected.map(subset);
  if (expected && typeof expected === 'object') return expect.objectContaining(Object.fromEntries(Object.entries(expected).map(([k, v]) => [k, subset(v)])));
  return expected;
}

const at = (value: unknown, path: string) => path.split('.').reduce<unknown>((v, key) => (v as Record<string, unknown>)?.[key], value);

describe('the front end speaks the plan\'s words as the native side lists them', () => {
  it('keeps each list of words, in order', () => {
    expect(STATUS_VALUES).toEqual(table.words.status);
    expect(PRIORITY_VALUES).toEqual(table.words.priority);
    expect(BUCKET_VALUES).toEqual(table.words.bucket);
    // What the pages choose from are those lists.
    expect(STATUSES.map((o) => o.value)).toEqual(table.words.status);
    expect(PRIORITIES.map((o) => o.value)).toEqual(table.words.priority);
    expect(BUCKETS.map((o) => o.value)).toEqual(table.words.bucket);
  });
});

describe('the preview answers the contract table as the native side does', () => {
  it('runs every call of the table in order on an empty plan', async () => {
    const backend = createPreviewBackend({ empty: true, wait: async () => {} });
    const saved = new Map<string, Json>();
    for (const [index, call] of (table.calls as Call[]).entries()) {
      const where = `call ${index + 1}: ${call.command} ${JSON.stringify(call.args)}`;
      const args = resolve(call.args, saved) as object;
      let answer: unknown;
      try {
        answer = await backend.answer(call.command, args);
      } catch (error) {
        expect(call.fails, `${where} failed with ${String(error)}`).toBeDefined();
        expect(error, where).toBe(call.fails);
        continue;
      }
      expect(call.fails, `${where} answered instead of failing`).toBeUndefined();
      if ('answers' in call) expect(answer, where).toEqual(subset(resolve(call.answers!, saved)));
      if (call.keys) {
        const want = table.records[call.keys];
        for (const record of Array.isArray(answer) ? answer : [answer]) expect(Object.keys(record as object), where).toEqual(want);
      }
      for (const [name, path] of Object.entries(call.save ?? {})) saved.set(name, at(answer, path) as Json);
    }
  });
});
