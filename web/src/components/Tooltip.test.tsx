import { act, fireEvent, render, screen } from '@testing-library/react';
import { Plus } from 'lucide-react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { IconButton } from './Button';
import { placeTooltip, Tooltip, TOOLTIP_DELAY_MS } from './Tooltip';

const view = { width: 1000, height: 800 };
const size = { width: 100, height: 30 };

describe('placeTooltip', () => {
  it.each([
    ['centred below', { left: 450, top: 100, width: 100, height: 40 }, 'bottom', { left: 450, top: 146, side: 'bottom' }],
    ['flipped above when below is out of the window', { left: 450, top: 760, width: 100, height: 30 }, 'bottom', { left: 450, top: 724, side: 'top' }],
    ['kept on its side when neither side fits', { left: 450, top: 5, width: 100, height: 790 }, 'top', { left: 450, top: -31, side: 'top' }],
    ['right of a sidebar icon, centred on it', { left: 10, top: 200, width: 40, height: 40 }, 'right', { left: 56, top: 205, side: 'right' }],
    ['flipped left at the right edge', { left: 950, top: 200, width: 40, height: 40 }, 'right', { left: 844, top: 205, side: 'left' }],
    ['held inside the window at the left edge', { left: 0, top: 100, width: 20, height: 20 }, 'bottom', { left: 8, top: 126, side: 'bottom' }],
    ['held inside the window at the right edge', { left: 990, top: 100, width: 10, height: 20 }, 'top', { left: 892, top: 64, side: 'top' }],
  ] as const)('%s', (_, anchor, side, want) => {
    expect(placeTooltip(anchor, size, side, view)).toEqual(want);
  });
});

describe('Tooltip', () => {
  afterEach(() => vi.useRealTimers());

  it('adds nothing to the page until the pointer has rested on its element, and one shows at a time', () => {
    vi.useFakeTimers();
    render(
      <>
        <IconButton icon={Plus} label="Add a task" />
        <IconButton icon={Plus} label="Add a note" />
      </>,
    );
    const [first, second] = screen.getAllByRole('button');
    expect(first.parentElement).toBe(second.parentElement); // drawn bare, no wrapper around it
    fireEvent.pointerEnter(first, { pointerType: 'mouse' });
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS - 10));
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => vi.advanceTimersByTime(10));
    const tip = screen.getByRole('tooltip', { name: 'Add a task' });
    expect(first.getAttribute('aria-describedby')).toBe(tip.id);

    // Moving straight on to the next element shows its tooltip at once, in place of the first.
    fireEvent.pointerLeave(first, { pointerType: 'mouse' });
    fireEvent.pointerEnter(second, { pointerType: 'mouse' });
    expect(screen.getAllByRole('tooltip').map((t) => t.textContent)).toEqual(['Add a note']);
    expect(first.hasAttribute('aria-describedby')).toBe(false);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.pointerLeave(second, { pointerType: 'mouse' });
    act(() => vi.advanceTimersByTime(1000));
    fireEvent.pointerEnter(second, { pointerType: 'mouse' });
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS));
    fireEvent.pointerDown(second, { pointerType: 'mouse' });
    expect(screen.queryByRole('tooltip')).toBeNull();

    // A touch never shows one.
    act(() => vi.advanceTimersByTime(1000));
    fireEvent.pointerEnter(first, { pointerType: 'touch' });
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('shows at once for keyboard focus and goes with the focus; the element keeps its own handlers', () => {
    const onFocus = vi.fn();
    const onBlur = vi.fn();
    render(
      <Tooltip label="Routines" side="right">
        <button type="button" onFocus={onFocus} onBlur={onBlur}>
          R
        </button>
      </Tooltip>,
    );
    const button = screen.getByRole('button');
    fireEvent.keyDown(document.body, { key: 'Tab' });
    act(() => button.focus());
    expect(screen.getByRole('tooltip', { name: 'Routines' })).toBeTruthy();
    act(() => button.blur());
    expect(screen.queryByRole('tooltip')).toBeNull();
    expect([onFocus.mock.calls.length, onBlur.mock.calls.length]).toEqual([1, 1]);
  });

  it('is gone at once when turned off, without drawing its element again', () => {
    const { rerender } = render(
      <Tooltip label="Notes" enabled>
        <button type="button">N</button>
      </Tooltip>,
    );
    const button = screen.getByRole('button');
    fireEvent.keyDown(document.body, { key: 'Tab' });
    act(() => button.focus());
    expect(screen.getByRole('tooltip')).toBeTruthy();
    rerender(
      <Tooltip label="Notes" enabled={false}>
        <button type="button">N</button>
      </Tooltip>,
    );
    expect(screen.queryByRole('tooltip')).toBeNull();
    expect(screen.getByRole('button')).toBe(button);
    expect(document.activeElement).toBe(button);
  });
});
