import { test } from 'node:test'
import assert from 'node:assert/strict'
import { slugify, isSlug, checkSlug, withSuffix } from '../../src/core/post/slug.js'

test('slugify turns titles into slugs', () => {
  const seventy = 'word '.repeat(14).trim() // 69 characters
  const cases = [
    ['Hello World', 'hello-world'],
    ['  Trimmed  ', 'trimmed'],
    ['Café society', 'caf-society'],
    ['?!…', 'post'],
    ['', 'post'],
    [null, 'post'],
    ['Snake_case stays', 'snake_case-stays'],
    ['a  --  b', 'a-b'],
    ['-leading and trailing-', 'leading-and-trailing'],
    ['--double--', 'double'],
    ['Tabs\tand\nlines', 'tabs-and-lines'],
    ['Ünïcödé 漢字 only', 'ncd-only'],
    ['1999: a year', '1999-a-year'],
    [seventy, seventy.replace(/ /g, '-').slice(0, 60)]
  ]
  for (const [title, slug] of cases) assert.equal(slugify(title), slug, String(title))
  assert.equal(slugify(seventy).length, 60)
  assert.ok(slugify(seventy).endsWith('-'), 'a cut at 60 may end in a dash')
})

test('the slug check refuses anything that could change a repository path', () => {
  const good = ['a', 'trip', 'trip-2', 'under_score', '_draft', '2024-recap', 'a'.repeat(60), 'caf-society']
  const bad = [
    '', '..', '.', 'a/b', 'a%2Fb', 'a%2fb', '../etc', 'a\\b', 'a.md', '-lead', 'Upper', 'sp ace',
    'a'.repeat(61), 'tr\u00efp', 'a\nb', 'trip\n', '%2e%2e', null, undefined, 42, ['trip']
  ]
  for (const slug of good) {
    assert.equal(isSlug(slug), true, slug)
    assert.equal(checkSlug(slug), slug)
  }
  for (const slug of bad) {
    assert.equal(isSlug(slug), false, String(slug))
    assert.throws(() => checkSlug(slug), err => err.status === 400 && err.code === 'BAD_SLUG' && /lower-case letters/.test(err.message), String(slug))
  }
})

test('a suffix keeps the slug within 60 characters', () => {
  const long = 'a'.repeat(58) + '-b'
  const cases = [
    ['trip', '-2', 'trip-2'],
    ['trip', '-copy', 'trip-copy'],
    ['a'.repeat(58), '-2', 'a'.repeat(58) + '-2'],
    ['a'.repeat(60), '-2', 'a'.repeat(58) + '-2'],
    [long, '-copy', 'a'.repeat(55) + '-copy'],
    ['a'.repeat(54) + '-' + 'b'.repeat(5), '-copy', 'a'.repeat(54) + '-copy']
  ]
  for (const [base, suffix, expected] of cases) {
    const slug = withSuffix(base, suffix)
    assert.equal(slug, expected, `${base} ${suffix}`)
    assert.ok(isSlug(slug), slug)
  }
})
