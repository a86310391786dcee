// Writes a Windows icon (.ico) holding the given PNG files as they are, one image each.
// Windows Vista and later read PNG images inside an icon, so the icon is the packaged PNGs
// byte for byte: no resampling, and the same inputs always give the same file.
// Usage: node make-icon.mjs <out.ico> <image.png>...
import { readFileSync, writeFileSync } from 'node:fs';

const [out, ...inputs] = process.argv.slice(2);
if (!out || inputs.length === 0) {
  console.error('usage: make-icon.mjs <out.ico> <image.png>...');
  process.exit(2);
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const images = inputs.map((file) => {
  const data = readFileSync(file);
  // The first chunk of a PNG is IHDR: width and height, big-endian, at bytes 16 and 20.
  if (data.length < 26 || !data.subarray(0, 8).equals(PNG_SIGNATURE) || data.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error(`${file} is not a PNG file`);
  }
  const width = data.readUInt32BE(16);
  const height = data.readUInt32BE(20);
  if (width < 1 || width > 256 || height < 1 || height > 256) {
    throw new Error(`${file} is ${width}x${height}; an icon image is at most 256x256`);
  }
  return { width, height, data };
});
// Smallest first, as resource compilers and Explorer expect.
images.sort((a, b) => a.width - b.width);

const header = Buffer.alloc(6);
header.writeUInt16LE(0, 0); // reserved
header.writeUInt16LE(1, 2); // type: icon
header.writeUInt16LE(images.length, 4);
const entries = [];
let offset = 6 + 16 * images.length;
for (const image of images) {
  const entry = Buffer.alloc(16);
  entry.writeUInt8(image.width % 256, 0); // 256 is written as 0
  entry.writeUInt8(image.height % 256, 1);
  entry.writeUInt8(0, 2); // no palette
  entry.writeUInt8(0, 3);
  entry.writeUInt16LE(1, 4); // planes
  entry.writeUInt16LE(32, 6); // bits per pixel
  entry.writeUInt32LE(image.data.length, 8);
  entry.writeUInt32LE(offset, 12);
  offset += image.data.length;
  entries.push(entry);
}
writeFileSync(out, Buffer.concat([header, ...entries, ...images.map((image) => image.data)]));
