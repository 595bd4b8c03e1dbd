import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_MCP_PATH } from '../product';
import { DESKTOP_ONLY, type DesktopBridge } from './bridge';
import { mcpCommand, openFile, updatesEnabled } from './directCommands';
import { planService } from './planService';
import { ATTACH_DESKTOP_ONLY, openFiles, PREVIEW_PICKED_FILE } from '../shell/dialog';

function setAddress(search: string) {
  window.history.replaceState(null, '', `/${search}`);
}

afterEach(() => {
  delete window.__DAYWEAVER__;
  setAddress('');
});

describe('inside the desktop shell', () => {
  let invoke: ReturnType<typeof vi.fn>;
  let listen: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    invoke = vi.fn(async () => ({ ok: true }));
    listen = vi.fn();
    window.__DAYWEAVER__ = { invoke, listen } as DesktopBridge;
    setAddress('?demo'); // the bridge wins over the preview flag
  });

  it.each([
    ['create with a title only', () => planService.create('Buy milk'), 'plan_create_task', { title: 'Buy milk' }],
    ['create with a bucket', () => planService.create(' Call ', 'this_week'), 'plan_create_task', { title: ' Call ', bucket: 'this_week' }],
    ['create with everything', () => planService.create('A', 'backlog', 'Home'), 'plan_create_task', { title: 'A', bucket: 'backlog', project: 'Home' }],
    ['a patch keeps null, which clears', () => planService.update(4, { due_at: null, title: 'X' }), 'plan_update_task', { id: 4, patch: { due_at: null, title: 'X' } }],
    ['detach names the file id fileId', () => planService.detachFile(3, 9), 'plan_detach_file', { id: 3, fileId: 9 }],
    ['activity defaults to 50', () => planService.activity(), 'plan_activity', { limit: 50 }],
    ['activity with a limit', () => planService.activity(5), 'plan_activity', { limit: 5 }],
    ['report', () => planService.report(10, 20), 'plan_report', { from: 10, to: 20 }],
    ['tracked time', () => planService.trackedTime(10, 20), 'plan_tracked_time', { from: 10, to: 20 }],
    ['the report as CSV', () => planService.reportCsv(10, 20), 'plan_report_csv', { from: 10, to: 20 }],
    ['change an entry', () => planService.changeTime(4, 9, 10, 20), 'plan_change_time', { id: 4, entryId: 9, start: 10, end: 20 }],
    ['move an entry', () => planService.moveTime(4, 9, 5), 'plan_move_time', { id: 4, entryId: 9, toTask: 5 }],
    ['list takes no arguments', () => planService.list(), 'plan_list_tasks', {}],
    ['routine', () => planService.saveRoutine({ id: null, title: 'R', project: '', priority: 'normal', estimate_minutes: null, days: [1], remind_minute: null, active: true }), 'plan_save_routine', { routine: { id: null, title: 'R', project: '', priority: 'normal', estimate_minutes: null, days: [1], remind_minute: null, active: true } }],
    ['create with its fields', () => planService.create('A', undefined, undefined, { priority: 'high' }), 'plan_create_task', { title: 'A', patch: { priority: 'high' } }],
    ['history with the default limit', () => planService.history(), 'plan_history', {}],
    ['undo of the last window change sends no ids', () => planService.undo(), 'plan_undo', {}],
    ['undo of chosen entries, the rest past conflicts', () => planService.undo({ ids: [7, 5], skipConflicts: true }), 'plan_undo', { ids: [7, 5], skipConflicts: true }],
    ['redo', () => planService.redo(), 'plan_redo', {}],
    ['batch runs as the assistant', () => planService.batch([{ command: 'plan_add_note', args: { body: 'x' } }]), 'plan_batch', { source: 'assistant', calls: [{ command: 'plan_add_note', args: { body: 'x' } }] }],
    ['open a file', () => openFile('/tmp/a b.txt'), 'open_file', { path: '/tmp/a b.txt' }],
  ])('%s', async (_, run, command, args) => {
    await run();
    expect(invoke).toHaveBeenCalledExactlyOnceWith(command, args);
  });

  it('fails with the text the command returned', async () => {
    invoke.mockRejectedValueOnce('Give the task a name.');
    await expect(planService.create('  ')).rejects.toThrow(/^Give the task a name\.$/);
  });

  it.each([
    ['a function', (stop: () => void) => stop],
    ['a promise of a function', (stop: () => void) => Promise.resolve(stop)],
  ])('onUpdated subscribes to plan-updated and yields the unsubscribe function given as %s', async (_, shape) => {
    const stop = vi.fn();
    listen.mockImplementation(() => shape(stop));
    const callback = vi.fn();
    const unsubscribe = await planService.onUpdated(callback);
    expect(listen).toHaveBeenCalledWith('plan-updated', expect.any(Function));
    listen.mock.calls[0][1](null);
    expect(callback).toHaveBeenCalledOnce();
    unsubscribe();
    expect(stop).toHaveBeenCalledOnce();
  });

  it('opens the native picker for files only, and takes a single path as a list of one', async () => {
    invoke.mockResolvedValueOnce('/home/sam/a.pdf');
    expect(await openFiles({ title: 'Attach files', multiple: true })).toEqual(['/home/sam/a.pdf']);
    expect(invoke).toHaveBeenCalledWith('dialog_open', { title: 'Attach files', multiple: true, directory: false });
    invoke.mockResolvedValueOnce(null);
    expect(await openFiles()).toEqual([]);
  });

  it('asks the shell whether updates are enabled, and takes a failure as no', async () => {
    invoke.mockResolvedValueOnce(true);
    expect(await updatesEnabled()).toBe(true);
    invoke.mockRejectedValueOnce('no updater');
    expect(await updatesEnabled()).toBe(false);
  });
});

describe('in the browser preview', () => {
  beforeEach(() => setAddress('?demo'));

  it('answers from the in-memory plan', async () => {
    const tasks = await planService.list();
    expect(tasks).toHaveLength(12);
    await expect(planService.create('   ')).rejects.toThrow('Give the task a name.');
    expect(await mcpCommand()).toEqual({ command: DEFAULT_MCP_PATH, args: ['--mcp'] });
    await expect(openFile('/x')).resolves.toBeNull();
    expect(await openFiles({ title: 'Attach files', multiple: true })).toEqual([PREVIEW_PICKED_FILE]);
  });

  it('has no events and no updater', async () => {
    const unsubscribe = await planService.onUpdated(() => {});
    expect(unsubscribe).toBeTypeOf('function');
    expect(await updatesEnabled()).toBe(false);
  });
});

describe('outside the shell without the preview flag', () => {
  it('fails every command with the desktop-only text', async () => {
    await expect(planService.create('Buy milk')).rejects.toThrow(DESKTOP_ONLY);
    await expect(planService.list()).rejects.toThrow(DESKTOP_ONLY);
    await expect(openFile('/x')).rejects.toThrow(DESKTOP_ONLY);
    await expect(openFiles({ multiple: true })).rejects.toThrow(ATTACH_DESKTOP_ONLY);
  });

  it('answers the direct commands with their fallbacks', async () => {
    expect(await mcpCommand()).toEqual({ command: DEFAULT_MCP_PATH, args: ['--mcp'] });
    expect(await updatesEnabled()).toBe(false);
    const unsubscribe = await planService.onUpdated(() => {});
    expect(() => unsubscribe()).not.toThrow();
  });
});
