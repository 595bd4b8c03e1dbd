import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { Suspense, type ReactElement } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { localMidnight, nowSeconds } from '../data/format';
import type { TaskService } from '../data/taskStore';
import { makeTask } from '../data/testTasks';
import type { Task } from '../data/types';
import { App, startPage } from './App';
import { projectsOf } from '../data/projects';
import { AppProvider, useTasks, useTaskSheet } from './AppProvider';
import { lazyPage, pageFor } from './pages';
import { initTheme } from './theme';
import { TaskSheetHost } from './TaskSheetHost';
import { ToastProvider, useToasts } from './toasts/Toasts';

function fakeService(first: Promise<Task[]> | Task[]) {
  let announce = () => {};
  const list = vi.fn(async () => first);
  const service = {
    list,
    create: vi.fn(),
    update: vi.fn(),
    toggleTimer: vi.fn(),
    remove: vi.fn(),
    undo: vi.fn(async () => ({ undone: [3], summary: 'Undid “Deleted “Old””', blocked: null, conflicts: [] })),
    redo: vi.fn(async () => ({ undone: [3], summary: 'Redid “Deleted “Old””', blocked: null, conflicts: [] })),
    onUpdated: vi.fn(async (callback: () => void) => {
      announce = callback;
      return () => {};
    }),
  };
  return {
    service: service as unknown as TaskService,
    list,
    undo: service.undo,
    redo: service.redo,
    /** Delivers a plan-updated event after which the list reads `next`. */
    async announce(next: Task[]) {
      list.mockResolvedValueOnce(next);
      await act(async () => announce());
    },
  };
}

const pages = () => screen.getByRole('navigation', { name: 'Pages' });

// The frame is drawn once the start page's module is here; these tests are about the frame.
beforeAll(() => startPage);

beforeEach(() => {
  localStorage.clear();
  initTheme();
});
afterEach(() => vi.useRealTimers());

describe('boot and shell', () => {
  it('shows only the spinner until the first list arrives', async () => {
    let arrive: (tasks: Task[]) => void = () => {};
    const { service } = fakeService(new Promise<Task[]>((resolve) => (arrive = resolve)));
    render(<App service={service} />);
    expect(screen.getByRole('status', { name: 'Opening Dayweaver' })).toBeTruthy();
    expect(screen.queryByRole('navigation')).toBeNull();
    await act(async () => arrive([]));
    expect(pages()).toBeTruthy();
    expect(screen.queryByRole('status', { name: 'Opening Dayweaver' })).toBeNull();
  });

  it('opens the shell with an empty list when the first load fails', async () => {
    const { service } = fakeService(Promise.reject('no database'));
    render(<App service={service} />);
    expect(await screen.findByRole('navigation', { name: 'Pages' })).toBeTruthy();
    expect(screen.getByText('On this computer')).toBeTruthy();
  });

  it('navigates between the six pages and marks the current one', async () => {
    const { service } = fakeService([]);
    render(<App service={service} />);
    await screen.findByRole('navigation', { name: 'Pages' });
    const labels = within(pages()).getAllByRole('button').map((b) => b.textContent);
    expect(labels).toEqual(['Today', 'Board', 'Routines', 'Reports', 'Notes', 'Settings']);
    fireEvent.click(within(pages()).getByRole('button', { name: 'Reports' }));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Reports');
    expect(within(pages()).getByRole('button', { name: 'Reports' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: 'Dayweaver' }));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Today');
    expect(pageFor('nowhere').key).toBe('today');
  });

  it('counts tasks for today in the badge, a backlog task due yesterday included', async () => {
    const now = nowSeconds();
    const { service } = fakeService([
      makeTask(1, { bucket: 'today' }),
      makeTask(2, { bucket: 'backlog', due_at: localMidnight(now) - 3600 }),
      makeTask(3, { bucket: 'today', status: 'done' }),
      makeTask(4, { bucket: 'this_week' }),
    ]);
    render(<App service={service} />);
    await screen.findByRole('navigation', { name: 'Pages' });
    expect(within(pages()).getByRole('button', { name: /Today/ }).textContent).toBe('Today 2');
  });

  it('shows the first running timer of a task not done, ticking each second', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'Date'] });
    const now = nowSeconds();
    const { service } = fakeService([
      makeTask(1, { status: 'done', timer_started_at: now - 50, title: 'Finished' }),
      makeTask(2, { timer_started_at: now - 59, tracked_seconds: 3600, title: 'Writing' }),
    ]);
    render(<App service={service} />);
    await act(async () => {});
    const sidebar = within(screen.getByRole('complementary'));
    expect(sidebar.getByText('Writing')).toBeTruthy();
    expect(sidebar.getByText('1:00:59 so far')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1000));
    expect(sidebar.getByText('1:01:00 so far')).toBeTruthy();
  });

  it('shows every running timer: "2 timers running" opens their list, ticking, which Escape closes', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'Date'] });
    const now = nowSeconds();
    const { service, announce } = fakeService([
      makeTask(1, { timer_started_at: now - 59, tracked_seconds: 3600, title: 'Writing' }),
      makeTask(2, { status: 'in_progress', timer_started_at: now - 5, title: 'Review' }),
    ]);
    render(<App service={service} />);
    await act(async () => {});
    const sidebar = within(screen.getByRole('complementary'));
    const button = sidebar.getByRole('button', { name: /^2 timers running/ });
    expect(button.textContent).toBe('2 timers running Writing, Review');
    expect(button.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(button);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    const list = within(screen.getByRole('list', { name: 'Running timers' }));
    expect(list.getAllByRole('button').map((b) => b.textContent)).toEqual(['Writing 1:00:59 so far', 'Review 0:05 so far']);
    act(() => vi.advanceTimersByTime(1000));
    expect(list.getByText('0:06 so far')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('list', { name: 'Running timers' })).toBeNull();
    expect(document.activeElement).toBe(button);

    // One left running: it is shown by itself again.
    await announce([makeTask(1, { timer_started_at: now - 59, tracked_seconds: 3600, title: 'Writing' }), makeTask(2, { title: 'Review' })]);
    expect(sidebar.queryByRole('button', { name: /timers running/ })).toBeNull();
    expect(sidebar.getByText('Writing')).toBeTruthy();
  });

  it('draws a page whose module has arrived straight away, never its fallback', async () => {
    // Each fetch answers a moment later, as a module import may even when the module is loaded.
    const fetch = () =>
      new Promise<{ default: () => ReactElement }>((resolve) => setTimeout(() => resolve({ default: () => <p>the page</p> })));
    const { load, Component } = lazyPage(fetch);
    await load();
    const Fallback = vi.fn(() => <p>waiting</p>);
    render(
      <Suspense fallback={<Fallback />}>
        <Component />
      </Suspense>,
    );
    expect(screen.getByText('the page')).toBeTruthy();
    expect(Fallback).not.toHaveBeenCalled();
  });

  it('collapses the sidebar to icons and back', async () => {
    const { service } = fakeService([]);
    render(<App service={service} />);
    await screen.findByRole('navigation', { name: 'Pages' });
    fireEvent.click(screen.getByRole('button', { name: 'Collapse sidebar' }));
    expect(screen.queryByText('Board')).toBeNull();
    expect(within(pages()).getByRole('button', { name: 'Board' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Expand sidebar' }));
    expect(screen.getByText('Board')).toBeTruthy();
  });

  it('switches between light and dark and stores the mode', async () => {
    const { service } = fakeService([]);
    render(<App service={service} />);
    await screen.findByRole('navigation', { name: 'Pages' });
    fireEvent.click(screen.getByRole('button', { name: 'Dark mode' }));
    expect(document.documentElement.dataset.mode).toBe('dark');
    expect(localStorage.getItem('dwv-mode')).toBe('dark');
    fireEvent.click(screen.getByRole('button', { name: 'Light mode' }));
    expect(localStorage.getItem('dwv-mode')).toBe('light');
  });
});

describe('undo keys', () => {
  it('undo with Ctrl+Z and redo with Ctrl+Shift+Z, saying what happened, except in a text field', async () => {
    const { service, undo, redo } = fakeService([]);
    render(<App service={service} />);
    await screen.findByRole('navigation', { name: 'Pages' });
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    expect(await screen.findByText('Undid “Deleted “Old””')).toBeTruthy();
    fireEvent.keyDown(document.body, { key: 'Z', ctrlKey: true, shiftKey: true });
    expect(await screen.findByText('Redid “Deleted “Old””')).toBeTruthy();
    expect([undo.mock.calls, redo.mock.calls]).toEqual([[[{}]], [[]]]);

    // In a field the keys undo the typing; a held key, Alt and a plain Z do nothing to the plan.
    const field = screen.getByRole('textbox', { name: 'New task' });
    field.focus();
    fireEvent.keyDown(field, { key: 'z', ctrlKey: true });
    field.blur();
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true, repeat: true });
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true, altKey: true });
    fireEvent.keyDown(document.body, { key: 'z' });
    expect(undo).toHaveBeenCalledTimes(1);
  });
});

describe('task sheet', () => {
  function Opener({ task }: { task: Task }) {
    const { openTask } = useTaskSheet();
    return <button onClick={() => openTask(task)}>open</button>;
  }

  it('follows the list while the task is in it, and keeps the opened task once it has left', async () => {
    const task = makeTask(2, { title: 'Draft' });
    const fake = fakeService([makeTask(1), task]);
    render(
      <ToastProvider>
        <AppProvider service={fake.service}>
          <Opener task={task} />
          <TaskSheetHost />
        </AppProvider>
      </ToastProvider>,
    );
    await act(async () => {});
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    const sheet = screen.getByRole('dialog', { name: 'Task' });
    // The sheet's module (with its date fields) is loaded on the first opening.
    expect(await within(sheet).findByDisplayValue('Draft', {}, { timeout: 10_000 })).toBeTruthy();
    await fake.announce([makeTask(1), makeTask(2, { title: 'Draft v2', status: 'waiting' })]);
    expect(within(sheet).getByDisplayValue('Draft v2')).toBeTruthy();
    expect(within(sheet).getByRole('button', { name: 'Waiting' }).getAttribute('aria-pressed')).toBe('true');
    await fake.announce([makeTask(1)]);
    expect(within(sheet).getByDisplayValue('Draft')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await vi.waitFor(() => expect(document.activeElement).toBe(opener));
  }, 20_000);

  it('offers the distinct projects of the list in locale order', () => {
    const tasks = ['Web', '', 'apps', 'Web', 'Ébauche', 'Zoo'].map((project, i) => makeTask(i, { project }));
    expect(projectsOf(tasks)).toEqual(['apps', 'Ébauche', 'Web', 'Zoo']);
  });

  it('refuses to be read outside the provider', () => {
    const Reader = () => <>{String(useTasks().tasks)}</>;
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Reader />)).toThrow('useTasks must be used inside AppProvider');
  });
});

describe('toasts', () => {
  function Adder({ tone }: { tone: 'danger' | 'info' }) {
    const toasts = useToasts();
    return <button onClick={() => toasts.add({ title: `A ${tone} toast`, tone, action: { label: 'Open', onClick: () => {} } })}>add</button>;
  }

  it.each([
    ['danger', 'assertive'],
    ['info', 'polite'],
  ] as const)('announces a %s toast as %s, with its action and a Dismiss button', async (tone, politeness) => {
    render(
      <ToastProvider>
        <Adder tone={tone} />
      </ToastProvider>,
    );
    fireEvent.click(screen.getByText('add'));
    await vi.waitFor(() =>
      expect(document.querySelector(`[aria-live="${politeness}"]`)?.textContent).toContain(`A ${tone} toast`),
    );
    expect(screen.getByRole('button', { name: 'Open' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await vi.waitFor(() => expect(screen.queryByRole('button', { name: 'Dismiss' })).toBeNull());
  });
});
