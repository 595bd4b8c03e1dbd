import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { badgeColour, badgeText, extensionOf, FileBadge } from '../../components/FileBadge';
import { estimateChoices, estimateMinutes, estimateValue } from './estimates';
import { SaveOnBlurField } from './SaveOnBlurField';

/** A field over a stored value that the test can change, as a refresh would. */
function Harness({ onSave, multiline = false }: { onSave: (text: string) => Promise<string | null>; multiline?: boolean }) {
  const [stored, setStored] = useState('Draft');
  return (
    <>
      <SaveOnBlurField label="Title" value={stored} multiline={multiline} onSave={async (text) => {
        const saved = await onSave(text);
        if (saved != null) setStored(saved);
        return saved;
      }} />
      <button onClick={() => setStored('Changed elsewhere')}>refresh this field</button>
    </>
  );
}

const field = () => screen.getByLabelText('Title') as HTMLInputElement;

describe('SaveOnBlurField', () => {
  it('saves on Enter, restores on Escape without sending, and saves on leaving only a change', async () => {
    const onSave = vi.fn(async (text: string) => text.trim());
    render(<Harness onSave={onSave} />);
    field().focus();
    fireEvent.blur(field());
    expect(onSave).not.toHaveBeenCalled();

    fireEvent.change(field(), { target: { value: 'Draft v2' } });
    expect(field().hasAttribute('data-keeps-escape')).toBe(true);
    fireEvent.keyDown(field(), { key: 'Escape' });
    expect(field().value).toBe('Draft');
    fireEvent.blur(field());
    expect(onSave).not.toHaveBeenCalled();

    field().focus();
    fireEvent.change(field(), { target: { value: 'Final  ' } });
    await act(async () => fireEvent.keyDown(field(), { key: 'Enter' }));
    expect(onSave).toHaveBeenCalledExactlyOnceWith('Final  ');
    expect(field().value).toBe('Final');
  });

  it('keeps typing across refreshes of other fields, gives way to a change of its own, and retries after a failure', async () => {
    const onSave = vi.fn(async (): Promise<string | null> => null);
    const { rerender } = render(<Harness onSave={onSave} />);
    fireEvent.change(field(), { target: { value: 'Typing' } });
    rerender(<Harness onSave={onSave} />);
    expect(field().value).toBe('Typing');
    await act(async () => fireEvent.blur(field()));
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(field().value).toBe('Typing');
    await act(async () => fireEvent.blur(field()));
    expect(onSave).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByText('refresh this field'));
    expect(field().value).toBe('Changed elsewhere');
  });

  it('multi-line: Enter is a new line and only leaving saves', async () => {
    const onSave = vi.fn(async (text: string) => text);
    render(<Harness onSave={onSave} multiline />);
    fireEvent.change(field(), { target: { value: 'Line one' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    fireEvent.keyDown(field(), { key: 'Escape' });
    expect(onSave).not.toHaveBeenCalled();
    expect(field().value).toBe('Line one');
    await act(async () => fireEvent.blur(field()));
    expect(onSave).toHaveBeenCalledExactlyOnceWith('Line one');
  });
});

describe('FileBadge', () => {
  it.each([
    ['Q3 budget.xlsx', 'XLSX', '#1f8a4c'],
    ['scan.PDF', 'PDF', '#d4493f'],
    ['letter.docx', 'DOCX', '#2f6fd6'],
    ['notes.md', 'MD', '#6b6f76'],
    ['deck.pptx', 'PPTX', '#d0682c'],
    ['photo.HEIC', 'HEIC', '#8a52c9'],
    ['plan.dwg', 'DWG', '#0f8c8c'],
    ['archive.tar.zip', 'ZIP', '#8d7a4a'],
    ['clip.mov', 'MOV', '#c2417a'],
    ['data.json', 'JSON', '#6b6f76'],
    ['Makefile', 'MAKE', '#6b6f76'],
    ['trailing.', 'FILE', '#6b6f76'],
  ])('%s shows %s on %s', (name, text, colour) => {
    const extension = extensionOf(name);
    expect(badgeText(extension)).toBe(text);
    expect(badgeColour(extension)).toBe(colour);
  });

  it('sizes its text by length', () => {
    const { container } = render(
      <>
        <FileBadge extension="xlsx" size={30} />
        <FileBadge extension="pdf" size={30} />
      </>,
    );
    const [four, three] = [...container.querySelectorAll<HTMLElement>('.dwv-file-badge')];
    expect(parseFloat(four.style.fontSize)).toBeCloseTo(7.2);
    expect(parseFloat(three.style.fontSize)).toBeCloseTo(8.4);
    expect(four.style.width).toBe('30px');
  });
});

describe('estimate choices', () => {
  it('adds the task’s own estimate at the end only when it is not one of the choices', () => {
    expect(estimateChoices(30)).toHaveLength(10);
    expect(estimateChoices(null)[0]).toEqual({ value: 'none', label: 'No estimate' });
    expect(estimateChoices(25).at(-1)).toEqual({ value: '25', label: '25m' });
    expect(estimateChoices(150).at(-1)).toEqual({ value: '150', label: '2h 30m' });
    expect(estimateValue(null)).toBe('none');
    expect(estimateMinutes('none')).toBeNull();
    expect(estimateMinutes('480')).toBe(480);
  });
});
