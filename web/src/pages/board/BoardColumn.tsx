import { memo, useEffect, useMemo, type DragEvent, type ReactNode } from 'react';
import { useWindowedList } from '../../components/useWindowedList';
import type { Status, Task } from '../../data/types';
import type { Option } from '../../data/vocab';
import { BoardCard } from './BoardCard';

interface BoardColumnProps {
  status: Option<Status>;
  tasks: Task[];
  hintId: string;
  over: boolean;
  onOver: (status: Status | null) => void;
  /** A task id read from a drop on this column. */
  onDrop: (id: number, status: Status) => void;
  onMove: (task: Task, status: Status) => void;
  /** A card to bring into view and focus (after a move by keyboard); a new object each time. */
  focus: { id: number } | null;
  /** Drawn above the cards (the add field of To do). */
  children?: ReactNode;
}

const carriesTask = (event: DragEvent) => event.dataTransfer.types.includes('text/plain');

// A card's usual height and the space between cards (--dwv-space-2), for the windowed drawing.
const CARD_HEIGHT = 104;
const CARD_GAP = 8;

/** One status column: its head, its cards and a drop target for cards from the other columns. */
export const BoardColumn = memo(function BoardColumn({ status, tasks, hintId, over, onOver, onDrop, onMove, focus, children }: BoardColumnProps) {
  const keys = useMemo(() => tasks.map((t) => t.id), [tasks]);
  const { attach, start, end, style, reveal } = useWindowedList(keys, CARD_HEIGHT, CARD_GAP);
  useEffect(() => {
    if (!focus || !keys.includes(focus.id)) return;
    reveal(focus.id);
    // Drawn once the window has followed the scroll.
    const frame = requestAnimationFrame(() => document.querySelector<HTMLElement>(`.dwv-card[data-task-id="${focus.id}"] [data-opens-task]`)?.focus());
    return () => cancelAnimationFrame(frame);
    // Only a new request moves the focus, not a later change of the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focus]);

  function dragOver(event: DragEvent<HTMLElement>) {
    if (!carriesTask(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    if (!over) onOver(status.value);
  }
  function dragLeave(event: DragEvent<HTMLElement>) {
    // Moving between the column's own children fires leave events too; only leaving it counts.
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    onOver(null);
  }
  function drop(event: DragEvent<HTMLElement>) {
    event.preventDefault();
    onOver(null);
    const text = event.dataTransfer.getData('text/plain').trim();
    if (/^\d+$/.test(text)) onDrop(Number(text), status.value);
  }
  return (
    <section
      className={`dwv-column${over ? ' dwv-column--over' : ''}`}
      aria-label={status.label}
      data-status={status.value}
      onDragEnter={dragOver}
      onDragOver={dragOver}
      onDragLeave={dragLeave}
      onDrop={drop}
    >
      <h2 className="dwv-column__head">
        <span className={`dwv-column__dot dwv-column__dot--${status.tone}`} aria-hidden="true" />
        {status.label}{' '}
        <span className="dwv-column__count">{tasks.length}</span>
      </h2>
      <div className="dwv-column__cards">
        {children}
        {tasks.length > 0 && (
          <div className="dwv-column__list" ref={attach} style={style}>
            {tasks.slice(start, end).map((task) => (
              <BoardCard key={task.id} task={task} hintId={hintId} onMove={onMove} />
            ))}
          </div>
        )}
        {tasks.length === 0 && <p className="dwv-column__empty">Drag tasks here</p>}
      </div>
    </section>
  );
});
