import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { planService } from '../../data/planService';
import type { Routine } from '../../data/types';
import { renderInApp } from '../../testApp';
import { RoutineDialog } from './RoutineDialog';
import RoutinesPage from './RoutinesPage';
import { newRoutine, notReadyReason, presetDays, toggleDay } from './routineForm';

vi.mock('../../data/planService', () => ({
  planService: { routines: vi.fn(async () => []), saveRoutine: vi.fn(), deleteRoutine: vi.fn() },
}));

const WEDNESDAY = new Date(2026, 11, 16, 10, 0);

describe('the working copy', () => {
  it('presets replace the days; "Weekly" is today alone', () => {
    expect(presetDays('Weekly', WEDNESDAY)).toEqual([3]);
    expect(presetDays('Weekdays', WEDNESDAY)).toEqual([1, 2, 3, 4, 5]);
    expect(presetDays('Every day', WEDNESDAY)).toEqual([0, 1, 2, 3, 4, 5, 6]);
  });

  it('keeps the days in the order they were clicked', () => {
    const clicks = [5, 1];
    expect(clicks.reduce(toggleDay, presetDays('Weekly', WEDNESDAY))).toEqual([3, 5, 1]);
    expect(toggleDay([3, 5, 1], 5)).toEqual([3, 1]);
    expect(toggleDay([3, 1], 0)).toEqual([3, 1, 0]);
  });

  it.each([
    ['  ', [1], true, 'Give the routine a name.'],
    ['Stretch', [], true, 'Pick at least one day.'],
    ['Stretch', [2], false, 'Fix the time in “Remind me at”, or leave it empty.'],
    [' Stretch ', [0], true, null],
  ])('title %j with days %j and a readable time (%s) is held back by: %j', (title, days, timeReadable, expected) => {
    expect(notReadyReason({ title, days }, timeReadable)).toBe(expected);
  });

  it('starts a new routine on weekdays at 9 AM', () => {
    expect(newRoutine()).toEqual({
      id: null, title: '', project: '', priority: 'normal', estimate_minutes: null,
      days: [1, 2, 3, 4, 5], remind_minute: 540, active: true,
    });
  });
});

describe('RoutineDialog', () => {
  async function open(routine: Routine, onSave = vi.fn(async () => true)) {
    const onClose = vi.fn();
    await renderInApp(<RoutineDialog routine={routine} projects={['Home']} onSave={onSave} onClose={onClose} />);
    return { onSave, onClose, dialog: screen.getByRole('dialog') };
  }

  it('focuses "What", keeps "Add routine" disabled for a title of spaces, and saves on Enter', async () => {
    const { onSave, onClose, dialog } = await open(newRoutine());
    expect(within(dialog).getByRole('heading', { name: 'New routine' })).toBeTruthy();
    const what = within(dialog).getByRole('textbox', { name: 'What' });
    expect(document.activeElement).toBe(what);
    const add = within(dialog).getByRole('button', { name: 'Add routine' }) as HTMLButtonElement;
    fireEvent.change(what, { target: { value: '   ' } });
    expect(add.disabled).toBe(true);
    fireEvent.submit(what.closest('form')!);
    expect(onSave).not.toHaveBeenCalled();

    fireEvent.change(what, { target: { value: 'Stretch' } });
    expect(add.disabled).toBe(false);
    for (const day of ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']) fireEvent.click(within(dialog).getByRole('button', { name: day }));
    expect(add.disabled).toBe(true);
    // "Weekly" on a Wednesday, then Friday and Monday: sent in the order picked.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(WEDNESDAY);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Weekly' }));
    vi.useRealTimers();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Fri' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Mon' }));
    fireEvent.change(within(dialog).getByLabelText('Remind me at'), { target: { value: '' } });
    await act(async () => {
      fireEvent.submit(what.closest('form')!);
    });
    expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ title: 'Stretch', days: [3, 5, 1], remind_minute: null }));
    expect(onClose).toHaveBeenCalled();
  }, 20_000);

  it('stays open when the save fails, and shows an estimate outside the list as its bare minutes', async () => {
    const routine: Routine = { ...newRoutine(), id: 4, title: 'Inbox', estimate_minutes: 20 };
    const { onClose, dialog } = await open(routine, vi.fn(async () => false));
    expect(within(dialog).getByRole('heading', { name: 'Edit routine' })).toBeTruthy();
    expect(within(dialog).getByRole('combobox', { name: 'Takes about' }).textContent).toBe('20');
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    });
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('Routines page', () => {
  it('sends the whole routine and nothing else, then refreshes the routines and the task list', async () => {
    const stored: Routine = { id: 2, title: 'Plants', project: 'Home', priority: 'low', estimate_minutes: null, days: [4, 1], remind_minute: null, active: true, last_run_on: '2026-12-14' };
    vi.mocked(planService.routines).mockResolvedValue([stored]);
    vi.mocked(planService.saveRoutine).mockResolvedValue({ ...stored, active: false });
    const app = await renderInApp(<RoutinesPage />);
    const row = (await screen.findByText('Plants')).closest('li')!;
    expect(row.textContent).toContain('Mon, Thu');
    const lists = app.list.mock.calls.length;
    const routines = vi.mocked(planService.routines).mock.calls.length;
    await act(async () => {
      fireEvent.click(within(row).getByRole('switch', { name: 'Pause Plants' }));
    });
    const { last_run_on: _, ...sent } = stored;
    expect(planService.saveRoutine).toHaveBeenCalledWith({ ...sent, active: false });
    expect(app.list.mock.calls.length).toBe(lists + 1);
    // The routines come again with the task list, once.
    expect(planService.routines).toHaveBeenCalledTimes(routines + 1);
  });

  it('keeps the dialog open with the error toast when the store refuses the routine', async () => {
    vi.mocked(planService.routines).mockResolvedValue([]);
    vi.mocked(planService.saveRoutine).mockRejectedValue(new Error('Pick a reminder time within the day.'));
    await renderInApp(<RoutinesPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Add a routine' }));
    const dialog = screen.getByRole('dialog');
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'What' }), { target: { value: 'Stretch' } });
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Add routine' }));
    });
    expect(await screen.findByText("Couldn't save the routine")).toBeTruthy();
    expect(screen.getByText('Pick a reminder time within the day.')).toBeTruthy();
    expect(within(screen.getByRole('dialog')).getByRole('textbox', { name: 'What' })).toHaveProperty('value', 'Stretch');
  }, 20_000);
});
