// A stand-in for the desktop shell's bridge, installed before the page starts: it answers the task
// commands from a generated list at once (and the quick notes and a report, when given), records
// every call and can be told to fail updates. It keeps no journal: History is empty, with nothing
// to undo or redo.
// Used where a test must see which commands were sent, and to time drawing with a large list.

/** Runs in the page. */
function install({ count, notes: noteCount, report }) {
  const now = Math.floor(Date.now() / 1000);
  const buckets = ['today', 'this_week', 'next_week', 'backlog'];
  const statuses = ['todo', 'todo', 'in_progress', 'waiting', 'done'];
  const priorities = ['low', 'normal', 'normal', 'high', 'urgent'];
  const projects = ['Finance', 'Home', 'Team', 'Website', 'Workshop', ''];
  const tasks = Array.from({ length: count }, (_, i) => {
    const status = i === 0 ? 'in_progress' : statuses[i % statuses.length];
    return {
      id: i + 1,
      title: `Task number ${i + 1}`,
      notes: '',
      status,
      priority: priorities[i % priorities.length],
      bucket: buckets[i % buckets.length],
      project: projects[i % projects.length],
      estimate_minutes: i % 3 === 0 ? 30 : null,
      tracked_seconds: (i % 7) * 300,
      // Only the first task's timer runs, as in a real day.
      timer_started_at: i === 0 ? now - 600 : null,
      due_at: i % 11 === 0 ? now - 86_400 : null,
      sort_order: i + 1,
      created_at: now - 86_400 * 3,
      updated_at: now - 3600,
      completed_at: status === 'done' ? now - (i % 48) * 1800 : null,
      remind_at: null,
      routine_id: null,
      files: [],
      comments: [],
    };
  });
  let notes = Array.from({ length: noteCount }, (_, i) => ({ id: i + 1, body: `Note ${i + 1}`, created_at: now - i * 600 }));
  const calls = [];
  window.__bridge = { calls, tasks, failUpdates: false };
  window.__DAYWEAVER__ = {
    async invoke(command, args) {
      calls.push({ command, args });
      if (command === 'plan_list_tasks') return tasks.map((t) => ({ ...t }));
      if (command === 'plan_update_task') {
        if (window.__bridge.failUpdates) throw 'database is locked';
        const task = tasks.find((t) => t.id === args.id);
        if (!task) throw 'Query returned no rows';
        Object.assign(task, args.patch);
        if (args.patch.status) task.completed_at = args.patch.status === 'done' ? now : null;
        return { ...task };
      }
      // Today's figure: nothing tracked today in the generated plan.
      if (command === 'plan_tracked_time') return { seconds: 0, running: 0, at: Math.floor(Date.now() / 1000) };
      if (command === 'plan_report' && report) return { ...report, from: args.from, to: args.to };
      if (command === 'plan_report_csv') return 'date,start,end,minutes,task,project,status\r\n';
      // The save dialog "chooses" what the test put in savePath (nothing: cancelled).
      if (command === 'dialog_save') return window.__bridge.savePath ?? null;
      if (command === 'plan_list_notes') return notes.map((n) => ({ ...n }));
      if (command === 'plan_finish_note') {
        notes = notes.filter((n) => n.id !== args.id);
        return notes.map((n) => ({ ...n }));
      }
      if (command.startsWith('plan_list') || command === 'plan_activity' || command.startsWith('plan_history')) return [];
      // No journal here: nothing was changed through it.
      if (command === 'plan_undo') throw 'Nothing to undo.';
      if (command === 'plan_redo') throw 'Nothing to redo.';
      if (command === 'dayweaver_status') return { path: null, imported_at: null };
      return null;
    },
    listen: () => () => {},
  };
}

/** `report`, when given, answers every `plan_report` (with the asked period). */
export async function installFakeBridge(page, { count = 12, notes = 0, report = null } = {}) {
  await page.addInitScript(install, { count, notes, report });
}

/** The commands the page sent, by name. */
export function sentCommands(page, name) {
  return page.evaluate((n) => window.__bridge.calls.filter((c) => c.command === n).map((c) => c.args), name);
}
