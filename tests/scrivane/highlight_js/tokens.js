// Prints highlight.js's scopes for each line of each input, as runs of UTF-16 offsets.
// Input (stdin): [{"language": "yaml", "text": "..."}]; output (stdout): for each input, its
// lines, each a list of [start, end, "outer>inner"] runs; unscoped text is left out.
'use strict';
const hljs = require('highlight.js/lib/core');
for (const name of ['yaml', 'javascript', 'json', 'ini', 'xml']) {
  hljs.registerLanguage(name, require(`highlight.js/lib/languages/${name}`));
}

function lineRuns(language, text) {
  const result = hljs.highlight(text, { language, ignoreIllegals: true });
  const paths = new Array(text.length);
  let at = 0;
  const walk = (node, path) => {
    if (typeof node === 'string') {
      const joined = path.join('>');
      for (let i = 0; i < node.length; i++) paths[at++] = joined;
      return;
    }
    // A sub-language's root only names the language; it styles nothing.
    const inner = node.scope && !node.scope.startsWith('language:') ? path.concat(node.scope) : path;
    for (const child of node.children) walk(child, inner);
  };
  walk(result._emitter.rootNode, []);
  const lines = [];
  let start = 0;
  for (;;) {
    let end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    const runs = [];
    for (let i = start; i < end; i++) {
      const p = paths[i];
      if (!p) continue;
      const last = runs[runs.length - 1];
      if (last && last[1] === i - start && last[2] === p) last[1]++;
      else runs.push([i - start, i - start + 1, p]);
    }
    lines.push(runs);
    if (end === text.length) break;
    start = end + 1;
  }
  return lines;
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const out = JSON.parse(input).map((item) => lineRuns(item.language, item.text));
  process.stdout.write(JSON.stringify(out));
});
