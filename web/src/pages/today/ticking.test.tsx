// While a timer runs, a second's tick redraws the pieces that show its time and nothing else: the
// pages, their lists, rows and cards stay as they are.
import { act, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nowSeconds } from '../../data/format';
import type { TaskService } from '../../data/taskStore';
import { makeTask } from '../../data/testTasks';
import { AppProvider } from '../../frame/AppProvider';
import { ToastProvider } from '../../frame/toasts/Toasts';
import BoardPage from '../board/BoardPage';
import TodayPage from './TodayPage';

const renders = vi.hoisted(() => ({ rows: 0, cards: 0 }));
vi.mock('../../components/TaskRow', async (original) => {
  const actual = await original<typeof import('../../components/TaskRow')>();
  const Inner = actual.TaskRow;
  return { ...actual, TaskRow: (props: Parameters<typeof Inner>[0]) => (renders.rows++, <Inner {...props} />) };
});
vi.mock('../board/BoardCard', async (original) => {
  const actual = await original<typeof import('../board/BoardCard')>();
  const Inner = actual.BoardCard;
  return { ...actual, BoardCard: (props: Parameters<typeof Inner>[0]) => (renders.cards++, <Inner {...props} />) };
});

function serviceWith(count: number): TaskService {
  const now = nowSeconds();
  const tasks = Array.from({ length: count }, (_, i) =>
    makeTask(i + 1, { sort_order: i + 1, status: i === 0 ? 'in_progress' : 'todo', timer_started_at: i === 0 ? now - 90 : null, estimate_minutes: 30 }),
  );
  return {
    list: async () => tasks,
    create: vi.fn(),
    update: vi.fn(),
    toggleTimer: vi.fn(),
    remove: vi.fn(),
    onUpdated: async () => () => {},
  } as unknown as TaskService;
}

function mount(page: ReactNode) {
  render(
    <ToastProvider>
      <AppProvider service={serviceWith(40)}>{page}</AppProvider>
    </ToastProvider>,
  );
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  renders.rows = 0;
  renders.cards = 0;
});
afterEach(() => vi.useRealTimers());

describe('a running timer', () => {
  it.each([
    ['Today', <TodayPage key="today" />, '.dwv-focus__time'],
    ['Board', <BoardPage key="board" />, '.dwv-meta__item--running'],
  ])('ticks on %s without redrawing its rows or cards', async (_, page, clock) => {
    mount(page);
    await act(async () => {});
    await screen.findAllByText('Task 2');
    const before = { ...renders };
    const shown = document.querySelector(clock)!.textContent;
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(document.querySelector(clock)!.textContent).not.toBe(shown);
    expect(renders).toEqual(before);
  });
});
