// Runs in America/New_York (set in the Vitest config).
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dateTimeText, dayText, readDateTime, readDay, readTime, uses12Hours } from './typedDates';

const NOW = new Date(2026, 11, 15, 10, 0);

function inLocale(tag: string) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag);
}

afterEach(() => vi.restoreAllMocks());

const day = (year: number, month: number, d: number) => ({ value: { year, month, day: d } });
const UNREADABLE = { unreadable: true };

describe('typed days', () => {
  it.each([
    ['en-US', '12/16/2026', day(2026, 12, 16)],
    ['en-US', ' 12-16-26 ', day(2026, 12, 16)],
    ['en-US', '12162026', day(2026, 12, 16)],
    ['en-US', '2026-12-16', day(2026, 12, 16)],
    ['en-GB', '16/12/2026', day(2026, 12, 16)],
    ['de-DE', '16.12.2026', day(2026, 12, 16)],
    ['de-DE', '1.2.2027', day(2027, 2, 1)],
    ['ja-JP', '2026/12/16', day(2026, 12, 16)],
    ['en-US', '', { empty: true }],
    // What a half-typed field held in between, and other slips: never a date.
    ['en-US', '12/16/2', UNREADABLE],
    ['en-US', '12/16/202', UNREADABLE],
    ['en-US', '12/16/0202', UNREADABLE],
    ['en-US', '12/16/0020', UNREADABLE],
    ['en-US', '12/16', UNREADABLE],
    ['en-US', '2/30/2026', UNREADABLE],
    ['en-US', '13/01/2026', UNREADABLE],
    ['en-GB', '12/31/2026', UNREADABLE],
    ['en-US', 'tomorrow', UNREADABLE],
  ])('%s reads %j', (tag, text, expected) => {
    inLocale(tag);
    expect(readDay(text, NOW)).toEqual(expected);
  });

  it('writes a day in the order it is read back', () => {
    for (const tag of ['en-US', 'en-GB', 'de-DE', 'ja-JP']) {
      inLocale(tag);
      expect(readDay(dayText({ year: 2027, month: 1, day: 5 }), NOW)).toEqual(day(2027, 1, 5));
    }
  });
});

describe('typed times', () => {
  it.each([
    ['en-US', '9', 540],
    ['en-US', '9:30', 570],
    ['en-US', '930', 570],
    ['en-US', '9:30 pm', 1290],
    ['en-US', '9PM', 1260],
    ['en-US', '12:15 a.m.', 15],
    ['en-US', '12 PM', 720],
    ['en-US', '21:30', 1290],
    ['de-DE', '21.30', 1290],
    ['de-DE', '0700', 420],
  ])('%s reads %j as minute %i', (tag, text, minute) => {
    inLocale(tag);
    expect(readTime(text)).toEqual({ value: minute });
  });

  it.each(['9:', '9:3', ':30', '24:00', '9:60', '13 pm', '0 am', 'noon'])('%j cannot be read', (text) => {
    inLocale('en-US');
    expect(readTime(text)).toEqual(UNREADABLE);
  });

  it('follows the locale’s clock', () => {
    inLocale('en-US');
    expect(uses12Hours()).toBe(true);
    inLocale('de-DE');
    expect(uses12Hours()).toBe(false);
  });
});

describe('typed dates with a time', () => {
  const at = (y: number, mo: number, d: number, h: number, mi: number) => ({ value: new Date(y, mo - 1, d, h, mi).getTime() / 1000 });

  it.each([
    ['en-US', '12/16/2026, 9:00 AM', at(2026, 12, 16, 9, 0)],
    ['en-US', '12/16/2026 2:30pm', at(2026, 12, 16, 14, 30)],
    ['en-US', '2026-12-16T09:05', at(2026, 12, 16, 9, 5)],
    ['de-DE', '16.12.2026, 14:30', at(2026, 12, 16, 14, 30)],
    // A wall-clock time inside the spring gap moves forward past it.
    ['en-US', '3/8/2026 2:30 AM', at(2026, 3, 8, 3, 30)],
    ['en-US', '', { empty: true }],
    ['en-US', '12/16/2026', UNREADABLE],
    ['en-US', '12/16/2026, 9:', UNREADABLE],
    ['en-US', '12/16/202, 9:00 AM', UNREADABLE],
  ])('%s reads %j', (tag, text, expected) => {
    inLocale(tag);
    expect(readDateTime(text, NOW)).toEqual(expected);
  });

  it('writes a moment in the form it is read back', () => {
    const seconds = new Date(2027, 0, 5, 16, 45).getTime() / 1000;
    inLocale('en-US');
    expect(dateTimeText(seconds)).toBe('1/5/2027, 4:45 PM');
    inLocale('de-DE');
    expect(dateTimeText(seconds)).toBe('5.1.2027, 16:45');
    expect(readDateTime(dateTimeText(seconds), NOW)).toEqual({ value: seconds });
  });
});
