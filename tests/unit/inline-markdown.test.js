import { test } from 'node:test'
import assert from 'node:assert/strict'
import { inlineMdToHtml } from '../../src/shared/inline-markdown.js'

const CASES = [
  ['plain text is escaped', 'a < b & c > d', 'a &lt; b &amp; c &gt; d'],
  ['markup typed as text stays text', '<script>alert(1)</script>', '&lt;script&gt;alert(1)&lt;/script&gt;'],
  ['code span', 'run `npm test` now', 'run <code>npm test</code> now'],
  ['asterisks inside code stay literal', '`a*b*c` and `**x**`', '<code>a*b*c</code> and <code>**x**</code>'],
  ['link', 'see [the docs](https://a.example/x?y=1&z=2)', 'see <a href="https://a.example/x?y=1&amp;z=2">the docs</a>'],
  ['javascript link is blocked, any case', '[x](JavaScript:alert(1))', '<a href="about:blank#blocked">x</a>)'],
  ['javascript link behind control characters is blocked', '[x](\u0001javascript:alert)', '<a href="about:blank#blocked">x</a>'],
  ['double quote in an address is escaped', '[x](https://a.example/"onmouseover="y)', '<a href="https://a.example/&quot;onmouseover=&quot;y">x</a>'],
  ['asterisks in an address are not emphasis', '[x](https://a.example/*a*) *b*', '<a href="https://a.example/*a*">x</a> <em>b</em>'],
  ['emphasis inside a link label', '[**bold** text](/a)', '<a href="/a"><strong>bold</strong> text</a>'],
  ['strong then em', '**strong** and *em*', '<strong>strong</strong> and <em>em</em>'],
  ['em at the start', '*lead* in', '<em>lead</em> in'],
  ['underscores, images and autolinks are not converted', '_u_ ![i](a.png) <https://x>', '_u_ !<a href="a.png">i</a> &lt;https://x&gt;'],
  ['lone asterisk stays', '2 * 3', '2 * 3'],
  ['placeholder characters typed by the author cannot collide', '\uE0000\uE001 `c`', '&#57344;0&#57345; <code>c</code>'],
  ['nothing gives nothing', undefined, '']
]

test('inline Markdown to HTML', async t => {
  for (const [title, input, expected] of CASES) await t.test(title, () => assert.equal(inlineMdToHtml(input), expected))
})
