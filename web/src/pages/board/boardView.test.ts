// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { makeTask } from '../../data/testTasks';
import type { Task } from '../../data/types';
import { boardColumns } from './boardView';

const ids = (tasks: Task[]) => tasks.map((t) => t.id);

describe('the columns of the board', () => {
  const tasks = [
    makeTask(1, { bucket: 'next_week', priority: 'urgent', sort_order: 1 }),
    makeTask(2, { bucket: 'today', priority: 'normal', sort_order: 2 }),
    makeTask(3, { bucket: 'today', priority: 'high', sort_order: 3 }),
    makeTask(4, { bucket: 'backlog', priority: 'urgent', sort_order: 4 }),
    makeTask(5, { bucket: 'this_week', priority: 'low', sort_order: 5 }),
    makeTask(6, { bucket: 'next_week', status: 'done', completed_at: 900, sort_order: 6 }),
    makeTask(7, { bucket: 'today', status: 'done', completed_at: 100, sort_order: 7 }),
    makeTask(8, { bucket: 'today', status: 'done', completed_at: 500, sort_order: 8 }),
    makeTask(9, { bucket: 'today', status: 'waiting', sort_order: 9 }),
  ];

  it.each([
    ['everything: by bucket, then by priority or newest done', 'all', [3, 2, 5, 1, 4], [8, 7, 6]],
    ['one bucket: by priority or newest done', 'today', [3, 2], [8, 7]],
    ['next week', 'next_week', [1], [6]],
  ] as const)('%s', (_, bucket, todo, done) => {
    const columns = boardColumns(tasks, bucket, null, null);
    expect(ids(columns.todo)).toEqual(todo);
    expect(ids(columns.done)).toEqual(done);
  });

  it('draws a card placed by keyboard in the column where it rests, with that status', () => {
    const columns = boardColumns(tasks, 'all', null, { id: 2, status: 'waiting' });
    expect(ids(columns.todo)).toEqual([3, 5, 1, 4]);
    expect(ids(columns.waiting)).toEqual([2, 9]);
    expect(columns.waiting[0]).toEqual({ ...tasks[1], status: 'waiting' });
    expect(tasks[1].status).toBe('todo');
  });
});
