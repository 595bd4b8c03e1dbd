import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { planService } from '../../data/planService';
import { makeTask } from '../../data/testTasks';
import type { Activity } from '../../data/types';
import { renderInApp } from '../../testApp';
import NotesPage from './NotesPage';

vi.mock('../../data/planService', () => ({
  planService: { notes: vi.fn(), activity: vi.fn() },
}));

const line = (id: number, task_id: number | null, summary: string): Activity => ({ id, at: 1_765_000_000, task_id, summary });

beforeEach(() => {
  vi.mocked(planService.notes).mockResolvedValue([]);
});

describe('activity panel', () => {
  it('links a line to its task only while the task is in the list, and reloads when the list changes', async () => {
    vi.mocked(planService.activity).mockResolvedValue([line(2, 7, 'Added “Kept”'), line(1, 9, 'Deleted “Gone”')]);
    const app = await renderInApp(<NotesPage />, [makeTask(7, { title: 'Kept' })]);
    const log = screen.getByRole('region', { name: 'Activity' });
    await within(log).findByRole('button', { name: 'Added “Kept”' });
    expect(within(log).queryByRole('button', { name: 'Deleted “Gone”' })).toBeNull();
    expect(within(log).getByText('Deleted “Gone”')).toBeTruthy();
    expect(planService.activity).toHaveBeenLastCalledWith(60);

    const calls = vi.mocked(planService.activity).mock.calls.length;
    vi.mocked(planService.activity).mockResolvedValue([line(3, 7, 'Moved “Kept” to Done'), line(2, 7, 'Added “Kept”')]);
    await app.announce([]);
    await within(log).findByText('Moved “Kept” to Done');
    expect(vi.mocked(planService.activity).mock.calls.length).toBe(calls + 1);
    // The task left the list: its lines are plain text now.
    await waitFor(() => expect(within(log).queryAllByRole('button')).toHaveLength(0));
  });
});
