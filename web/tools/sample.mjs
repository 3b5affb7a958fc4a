// @ts-check
// A lesson's sample as its terminal shows it: the program run (in Node.js,
// by the page's own WebAssembly host) with the sample's numbers typed one at
// each read and echoed there, and the key wait answered without echo.
import {ConsoleDecoder} from '../site/console-text.js';
import {runProgram} from '../site/wasi-host.js';
import {KEY_WAIT, sampleInput} from './lessons.mjs';

// The text a terminal keeps of `transcript`: each line without the blanks at
// its end, and no empty lines at the end.
export function screenText(transcript) {
  const lines = transcript.split('\n').map((line) => line.trimEnd());
  while (lines.length > 0 && lines[lines.length - 1] === '') {
    lines.pop();
  }
  return lines.join('\n');
}

// The numbers the sample types, one at a read; none for a key wait.
export function sampleNumbers(body) {
  const input = sampleInput(body);
  return input === null ? [] : input.trim().split(/\s+/);
}

export async function sampleTranscript(module, name, body) {
  const numbers = sampleNumbers(body);
  let transcript = '';
  const decoder = new ConsoleDecoder();
  const end = await runProgram(module, {
    name,
    write(bytes) {
      transcript += decoder.decode(bytes);
    },
    readLine() {
      const number = numbers.shift();
      if (number === undefined) {
        return new Uint8Array(0);
      }
      transcript += decoder.flush() + `${number}\n`;
      return new TextEncoder().encode(`${number}\n`);
    },
    readKey: () => (KEY_WAIT.has(name) ? 'k'.charCodeAt(0) : -1),
  });
  if (end.status !== 0) {
    throw new Error(`${name}: the sample ended with ${JSON.stringify(end)}`);
  }
  return screenText(transcript + decoder.flush());
}
