import { test } from 'node:test'
import assert from 'node:assert/strict'
import { normaliseLinkAddress, searchPosts, BLOCKED_ADDRESS, MAX_POST_HITS } from '../../app/editor/text/link-address.js'

test('link addresses: what the author types and what is stored', () => {
  const cases = [
    ['empty closes the popover', '   ', ''],
    ['bare host gets https', 'example.com/post', 'https://example.com/post'],
    ['bare host with port is a host, not a scheme', 'localhost:8080/x', 'https://localhost:8080/x'],
    ['surrounding space is trimmed', '  example.org ', 'https://example.org'],
    ['site path stays', '/blog/hello/', '/blog/hello/'],
    ['fragment stays', '#notes', '#notes'],
    ['https stays', 'https://example.org/a?b=1', 'https://example.org/a?b=1'],
    ['http stays', 'HTTP://example.org', 'HTTP://example.org'],
    ['mailto stays', 'mailto:me@example.org', 'mailto:me@example.org'],
    ['tel stays even though it looks like a port', 'tel:5551234', 'tel:5551234'],
    ['javascript is blocked', 'javascript:alert(1)', BLOCKED_ADDRESS],
    ['javascript in any case is blocked', 'JaVaScRiPt:alert(1)', BLOCKED_ADDRESS],
    ['javascript after white space is blocked', ' \t javascript:alert(1)', BLOCKED_ADDRESS],
    ['javascript with a port-like tail is still blocked', 'javascript:1', BLOCKED_ADDRESS],
    ['a tab inside the scheme does not hide it', 'java\tscript:alert(1)', BLOCKED_ADDRESS],
    ['a line break inside the scheme does not hide it', 'java\nscript:alert(1)', BLOCKED_ADDRESS],
    ['vbscript is blocked', 'vbscript:msgbox(1)', BLOCKED_ADDRESS],
    ['data is blocked', 'data:text/html,<script>alert(1)</script>', BLOCKED_ADDRESS],
    ['file is blocked', 'file:///etc/passwd', BLOCKED_ADDRESS],
    ['the blocked address is stable', BLOCKED_ADDRESS, BLOCKED_ADDRESS]
  ]
  for (const [title, typed, stored] of cases) {
    assert.equal(normaliseLinkAddress(typed), stored, title)
    assert.equal(normaliseLinkAddress(stored) || '', stored, `${title}: a second pass changes nothing`)
  }
})

test('post search: substring of title or slug in any case, list order, at most 30 hits', () => {
  const posts = [
    { slug: 'tide-tables', title: 'Reading Tide Tables', draft: false },
    { slug: 'no-title', title: '' },
    { slug: 'moon', title: 'The moon and the TIDE', draft: true },
    { title: 'no slug at all' },
    null
  ]
  assert.deepEqual(searchPosts(posts, 'tide').map(h => h.slug), ['tide-tables', 'moon'])
  assert.deepEqual(searchPosts(posts, 'NO-TI'), [{ slug: 'no-title', title: 'no-title', draft: false, path: '/blog/no-title/' }])
  assert.deepEqual(searchPosts(posts, '').map(h => [h.slug, h.draft]), [['tide-tables', false], ['no-title', false], ['moon', true]])
  assert.deepEqual(searchPosts(posts, 'nothing like it'), [])
  assert.deepEqual(searchPosts(null, ''), [], 'a failed read counts as no posts')
  const many = Array.from({ length: 45 }, (_, i) => ({ slug: `post-${i}`, title: `Post ${i}` }))
  const hits = searchPosts(many, 'post')
  assert.equal(hits.length, MAX_POST_HITS)
  assert.equal(hits.at(-1).slug, `post-${MAX_POST_HITS - 1}`)
})
