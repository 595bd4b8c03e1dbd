import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { deferred } from '../testApp';
import { useLoadedList } from './useLoadedList';

describe('a page list', () => {
  it('loads on showing, shows a failed load as empty and loads again when what it follows changes', async () => {
    const first = deferred<number[]>();
    const load = vi.fn().mockReturnValueOnce(first.promise).mockRejectedValueOnce('database is locked').mockResolvedValueOnce([3]);
    const { result, rerender } = renderHook(({ follow }) => useLoadedList<number>(load, follow), { initialProps: { follow: 1 } });
    expect(result.current.items).toBeNull();
    await act(async () => first.resolve([1, 2]));
    expect(result.current.items).toEqual([1, 2]);
    rerender({ follow: 1 });
    expect(load).toHaveBeenCalledTimes(1);
    await act(async () => rerender({ follow: 2 }));
    expect(result.current.items).toEqual([]);
    await act(async () => rerender({ follow: 3 }));
    expect(result.current.items).toEqual([3]);
  });

  it('drops a load that was overtaken by a newer answer', async () => {
    const slow = deferred<string[]>();
    const load = vi.fn().mockResolvedValueOnce(['a']).mockReturnValueOnce(slow.promise);
    const { result } = renderHook(() => useLoadedList<string>(load));
    await act(async () => {});
    let reload!: Promise<void>;
    act(() => {
      reload = result.current.reload();
    });
    act(() => result.current.replace(['after adding']));
    await act(async () => {
      slow.resolve(['stale']);
      await reload;
    });
    expect(result.current.items).toEqual(['after adding']);
  });
});
