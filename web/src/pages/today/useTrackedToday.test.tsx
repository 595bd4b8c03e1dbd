// Today's tracked time comes from the plan (entries inside today plus running timers) and ticks
// on between answers; a pause or a new day asks again, and never lowers the figure by forgetting
// what the paused run recorded.
import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { localMidnight, nowSeconds } from '../../data/format';
import { planService } from '../../data/planService';
import type { TrackedTime } from '../../data/types';
import { trackedAt, useTrackedToday } from './useTrackedToday';

vi.mock('../../data/planService', () => ({ planService: { trackedTime: vi.fn() } }));

function Figure({ version }: { version: number }) {
  const tracked = useTrackedToday(version);
  return <output>{tracked ?? 'none'}</output>;
}

const shown = () => screen.getByRole('status').textContent;
const settle = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'] });
  // 23:58:00 local on a Tuesday.
  vi.setSystemTime(new Date(2026, 2, 10, 23, 58, 0));
});
afterEach(() => vi.useRealTimers());

describe('the time tracked today', () => {
  it('adds the running timers to the answer until the day ends', () => {
    const tracked: TrackedTime = { seconds: 600, running: 2, at: 1000 };
    expect(trackedAt(tracked, 1000, 5000)).toBe(600);
    expect(trackedAt(tracked, 1030, 5000)).toBe(660);
    expect(trackedAt(tracked, 9000, 5000)).toBe(600 + 2 * 4000);
    expect(trackedAt({ ...tracked, running: 0 }, 1030, 5000)).toBe(600);
  });

  it('ticks while a timer runs, keeps its time through a pause and starts again at midnight', async () => {
    const ask = vi.mocked(planService.trackedTime);
    const now = nowSeconds();
    ask.mockResolvedValueOnce({ seconds: 4620, running: 1, at: now });
    const { rerender } = render(<Figure version={1} />);
    await settle();
    expect(ask).toHaveBeenLastCalledWith(localMidnight(now), localMidnight(now) + 86_400);
    expect(shown()).toBe('4620');
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(shown()).toBe('4680');

    // Paused: the plan now holds the run as an entry, and the figure stays where it was.
    ask.mockResolvedValueOnce({ seconds: 4680, running: 0, at: nowSeconds() });
    rerender(<Figure version={2} />);
    await settle();
    expect(shown()).toBe('4680');
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(shown()).toBe('4680');

    // Nothing ticks, yet the new day asks for its own figure once midnight has passed.
    const tomorrow = localMidnight(now) + 86_400;
    ask.mockResolvedValueOnce({ seconds: 0, running: 0, at: tomorrow });
    await act(async () => vi.advanceTimersByTime(120_000));
    await settle();
    expect(ask).toHaveBeenLastCalledWith(tomorrow, tomorrow + 86_400);
    expect(shown()).toBe('0');
  });

  it('drops an answer that comes after a newer question, and keeps the figure when asking fails', async () => {
    const ask = vi.mocked(planService.trackedTime);
    const now = nowSeconds();
    let answerFirst: (value: TrackedTime) => void = () => {};
    ask.mockReturnValueOnce(new Promise((resolve) => (answerFirst = resolve)));
    ask.mockResolvedValueOnce({ seconds: 300, running: 0, at: now });
    const { rerender } = render(<Figure version={1} />);
    rerender(<Figure version={2} />);
    await settle();
    answerFirst({ seconds: 100, running: 0, at: now });
    await settle();
    expect(shown()).toBe('300');

    ask.mockRejectedValueOnce('database is locked');
    rerender(<Figure version={3} />);
    await settle();
    expect(shown()).toBe('300');
  });
});
