// Validates each HAR file named on the command line against HAR 1.2 (har-validator).
// Prints one line per file; exits 1 when any file is not valid.
'use strict';
const fs = require('fs');
const validate = require('har-validator');

async function main(files) {
  if (files.length === 0) {
    console.error('usage: node check.js FILE.har...');
    return 2;
  }
  let failed = 0;
  for (const file of files) {
    try {
      await validate.har(JSON.parse(fs.readFileSync(file, 'utf8')));
      console.log(`valid ${file}`);
    } catch (e) {
      failed++;
      const details = (e.errors || []).map((x) => `${x.dataPath || ''} ${x.message}`).join('; ');
      console.log(`invalid ${file}: ${details || e.message}`);
    }
  }
  return failed ? 1 : 0;
}

main(process.argv.slice(2)).then((code) => process.exit(code));
