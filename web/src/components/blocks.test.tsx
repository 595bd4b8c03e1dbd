import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { Bell, Check } from 'lucide-react';
import { useRef, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { ChipGroup, FilterChip } from './Chip';
import { Dialog } from './Dialog';
import { EmptyState } from './EmptyState';
import { TextArea, TextField } from './Field';
import { Fold } from './Fold';
import { NoticePill } from './NoticePill';
import { keepsEscape } from './overlayFocus';
import { Panel } from './Panel';
import { ProgressBar } from './ProgressBar';
import { Sheet } from './Sheet';
import { Segmented, Switch } from './Toggles';


describe('building blocks for the pages', () => {
  it('a progress bar exposes its label, value and maximum, and fills no further than full', () => {
    render(<ProgressBar label="Done today" value={5} max={4} size={4} />);
    const bar = screen.getByRole('progressbar', { name: 'Done today' });
    expect([bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-valuemax'), bar.style.height]).toEqual(['5', '4', '4px']);
    expect((bar.firstChild as HTMLElement).style.width).toBe('100%');
  });

  it('a fold is closed at first, names its count and opens from the keyboard', () => {
    render(
      <Fold icon={Check} title="Done today" count={2}>
        <p>Inside</p>
      </Fold>,
    );
    const head = screen.getByRole('button', { name: 'Done today 2' });
    expect(head.getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByText('Inside')).toBeNull();
    head.focus();
    fireEvent.click(head); // Enter and Space on a native button arrive as a click
    expect(head.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByText('Inside')).toBeTruthy();
  });

  it('a notice pill is a button; a panel is a region named by its heading at the given level', () => {
    const onClick = vi.fn();
    render(
      <Panel title="Quick notes" level={3} actions={<button>New</button>}>
        <NoticePill icon={Bell} tone="danger" onClick={onClick}>
          Pay rent is overdue
        </NoticePill>
      </Panel>,
    );
    const region = screen.getByRole('region', { name: 'Quick notes' });
    expect(within(region).getByRole('heading', { level: 3, name: 'Quick notes' })).toBeTruthy();
    fireEvent.click(within(region).getByRole('button', { name: 'Pay rent is overdue' }));
    expect(onClick).toHaveBeenCalledOnce();
  });

  it('an empty state titles itself at the heading level it is given', () => {
    render(<EmptyState icon={Check} title="A clear day" level={2} description="Add what you want to get done above." />);
    expect(screen.getByRole('heading', { level: 2, name: 'A clear day' })).toBeTruthy();
  });

  it('a switch can be named for assistive technology only', () => {
    const onChange = vi.fn();
    render(<Switch label="Pause Stretch" hideLabel checked onChange={onChange} />);
    const control = screen.getByRole('switch', { name: 'Pause Stretch' });
    expect(screen.getByText('Pause Stretch').className).toBe('dwv-visually-hidden');
    fireEvent.click(control);
    expect(onChange).toHaveBeenCalledWith(false);
  });

  it('a two-way switch carries a hidden group name', () => {
    function Period() {
      const [value, setValue] = useState<'week' | 'month'>('week');
      const options = [
        { value: 'week', label: 'Week' },
        { value: 'month', label: 'Month' },
      ] as const;
      return <Segmented label="Period" hideLabel options={options} value={value} onChange={setValue} />;
    }
    render(<Period />);
    expect(screen.getByText('Period').className).toBe('dwv-visually-hidden');
    const week = screen.getByRole('radio', { name: 'Week' });
    expect(week.closest('[aria-labelledby]')?.getAttribute('aria-labelledby')).toBe(screen.getByText('Period').id);
    fireEvent.click(screen.getByRole('radio', { name: 'Month' }));
    expect(screen.getByRole('radio', { name: 'Month' }).getAttribute('aria-checked')).toBe('true');
  });

  it('filter chips form a named group', () => {
    render(
      <ChipGroup label="When">
        <FilterChip pressed>Everything</FilterChip>
        <FilterChip pressed={false}>Today</FilterChip>
      </ChipGroup>,
    );
    expect(within(screen.getByRole('group', { name: 'When' })).getAllByRole('button')).toHaveLength(2);
  });

  it('a text field offers its suggestions', () => {
    render(<TextField label="Project" suggestions={['Home', 'Work']} />);
    const input = screen.getByRole('combobox', { name: 'Project' }) as HTMLInputElement;
    expect([...input.list!.options].map((o) => o.value)).toEqual(['Home', 'Work']);
  });

  it.each([
    ['Control+Enter', { ctrlKey: true }, 1],
    ['Command+Enter', { metaKey: true }, 1],
    ['a plain Enter', {}, 0],
  ])('a multi-line field submits on %s only with the modifier', (_, modifiers, calls) => {
    const onSubmit = vi.fn();
    render(<TextArea label="Tell the assistant" onSubmit={onSubmit} />);
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter', ...modifiers });
    expect(onSubmit).toHaveBeenCalledTimes(calls);
  });

  // Enter in a field submits through a click on the submit button, so this covers both.
  it('a busy submit button does not submit its form', () => {
    const onSubmit = vi.fn((event: { preventDefault(): void }) => event.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <input aria-label="Title" />
        <Button type="submit" busy>
          Add
        </Button>
      </form>,
    );
    fireEvent.click(screen.getByRole('button', { name: /Add/ }));
    expect(onSubmit).not.toHaveBeenCalled();
  });
});

describe('sheets and dialogs', () => {
  function FieldThatKeepsEscape() {
    const stored = 'Plan the trip';
    const [text, setText] = useState(stored);
    const dirty = text !== stored;
    return (
      <input
        aria-label="Title"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => e.key === 'Escape' && setText(stored)}
        {...keepsEscape(dirty)}
      />
    );
  }

  it('a field with unsaved typing takes the first Escape; the next one closes the sheet', () => {
    const onClose = vi.fn();
    render(
      <Sheet open onClose={onClose} title="Task">
        <FieldThatKeepsEscape />
      </Sheet>,
    );
    const field = screen.getByRole('textbox', { name: 'Title' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'Plan the trip to Porto' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(field.value).toBe('Plan the trip');
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('a dialog focuses the field it names, and the focus returns to its opener when it closes', async () => {
    function Editor() {
      const [open, setOpen] = useState(false);
      const title = useRef<HTMLInputElement>(null);
      return (
        <>
          <button onClick={() => setOpen(true)}>New routine</button>
          <Dialog open={open} onClose={() => setOpen(false)} title="New routine" initialFocus={title}>
            <button>Weekdays</button>
            <input ref={title} aria-label="What" />
          </Dialog>
        </>
      );
    }
    render(<Editor />);
    const opener = screen.getByRole('button', { name: 'New routine' });
    opener.focus();
    fireEvent.click(opener);
    await vi.waitFor(() => expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'What' })));
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await act(async () => {});
    expect(screen.queryByRole('dialog')).toBeNull();
    await vi.waitFor(() => expect(document.activeElement).toBe(opener));
  });
});
