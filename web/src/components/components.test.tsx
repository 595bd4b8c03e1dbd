import { fireEvent, render, screen } from '@testing-library/react';
import { Plus } from 'lucide-react';
import { describe, expect, it, vi } from 'vitest';
import { Button, IconButton } from './Button';
import { Chooser, typedOption } from './Chooser';
import { FilterChip } from './Chip';
import { Dialog } from './Dialog';
import { TextField } from './Field';
import { Segmented } from './Toggles';

describe('Button', () => {
  it('while busy shows a spinner, ignores clicks and stays focusable', () => {
    const onClick = vi.fn();
    render(<Button busy icon={Plus} onClick={onClick}>Save</Button>);
    const button = screen.getByRole('button', { name: /Save/ });
    expect(button.getAttribute('aria-disabled')).toBe('true');
    expect(button.hasAttribute('disabled')).toBe(false);
    expect(screen.getByRole('status', { name: 'Loading' })).toBeTruthy();
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
    button.focus();
    expect(document.activeElement).toBe(button);
  });

  it('an icon-only button is named by its label', () => {
    render(<IconButton icon={Plus} label="Add a task" />);
    expect(screen.getByRole('button', { name: 'Add a task' }).className).toContain('dwv-button--icon');
  });
});

describe('fields and choosers', () => {
  it('ties the label and the description to the input', () => {
    render(<TextField label="Title" description="Shown on every page" defaultValue="x" />);
    const input = screen.getByRole('textbox', { name: 'Title' });
    expect(input.getAttribute('aria-describedby')).toBe(screen.getByText('Shown on every page').id);
  });

  it('shows "Choose…" until something is chosen, then its label', () => {
    const options = [
      { value: 'cobalt', label: 'Cobalt' },
      { value: 'iris', label: 'Iris' },
    ] as const;
    const { rerender } = render(<Chooser label="Accent colour" options={options} value={null} onChange={() => {}} />);
    expect(screen.getByRole('combobox', { name: 'Accent colour' }).textContent).toContain('Choose…');
    rerender(<Chooser label="Accent colour" options={options} value="iris" onChange={() => {}} />);
    expect(screen.getByRole('combobox', { name: 'Accent colour' }).textContent).toContain('Iris');
  });

  it('picks an option by typing on the closed chooser, as a native list does', () => {
    const options = [
      { value: 'low', label: 'Low' },
      { value: 'normal', label: 'Normal' },
      { value: 'next', label: 'Next week' },
      { value: 'none', label: 'None' },
    ] as const;
    const cases: [string, (typeof options)[number]['value'] | null, string | null][] = [
      ['n', null, 'normal'],
      ['n', 'normal', 'next'],
      ['nn', 'next', 'none'],
      ['n', 'none', 'normal'],
      ['ne', 'normal', 'next'],
      ['no', 'normal', 'normal'],
      ['L', 'none', 'low'],
      ['x', 'low', null],
    ];
    for (const [search, current, expected] of cases) expect([search, current, typedOption(options, search, current)]).toEqual([search, current, expected]);
    const onChange = vi.fn();
    render(<Chooser label="Priority" options={options} value="low" onChange={onChange} />);
    fireEvent.keyDown(screen.getByRole('combobox', { name: 'Priority' }), { key: 'n' });
    expect(onChange).toHaveBeenCalledExactlyOnceWith('normal');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('keeps exactly one choice in a segmented switch', () => {
    const onChange = vi.fn();
    const options = [
      { value: 'system', label: 'Automatic' },
      { value: 'light', label: 'Light' },
      { value: 'dark', label: 'Dark' },
    ] as const;
    render(<Segmented label="Mode" options={options} value="light" onChange={onChange} />);
    fireEvent.click(screen.getByRole('radio', { name: 'Light' }));
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    expect(onChange).toHaveBeenCalledExactlyOnceWith('dark');
  });

  it('a filter chip reports its pressed state and shows its count', () => {
    render(<FilterChip pressed count={4}>This week</FilterChip>);
    const chip = screen.getByRole('button', { name: 'This week 4' });
    expect(chip.getAttribute('aria-pressed')).toBe('true');
  });
});

describe('Dialog', () => {
  it('has its title as name and closes with "Close"', () => {
    const onClose = vi.fn();
    render(
      <Dialog open onClose={onClose} title="Rename" footer={<Button>Save</Button>}>
        Body
      </Dialog>,
    );
    expect(screen.getByRole('dialog', { name: 'Rename' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});
