// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createToastStore } from './toastStore';

describe('toast stack', () => {
  it('keeps the newest three, newest last, when a fourth arrives', () => {
    const toasts = createToastStore();
    for (const n of [1, 2, 3, 4]) toasts.add({ title: `Error ${n}`, tone: 'danger' });
    expect(toasts.list().map((t) => t.title)).toEqual(['Error 2', 'Error 3', 'Error 4']);
  });

  it('fills in a neutral tone and five seconds, and keeps 0 as "until dismissed"', () => {
    const toasts = createToastStore();
    toasts.add({ title: 'Plain' });
    toasts.add({ title: 'Sticky', tone: 'info', timeout: 0 });
    expect(toasts.list()).toMatchObject([
      { title: 'Plain', tone: 'neutral', timeout: 5000 },
      { title: 'Sticky', tone: 'info', timeout: 0 },
    ]);
  });

  it('closes by id and ignores an id it no longer has', () => {
    const toasts = createToastStore();
    const first = toasts.add({ title: 'A' });
    toasts.add({ title: 'B' });
    toasts.close(first);
    toasts.close(first);
    expect(toasts.list().map((t) => t.title)).toEqual(['B']);
  });
});
