// Makes small glTF binary files for the viewer's tests: a cube whose base colour is a PNG
// checkerboard of two colours, embedded in the binary chunk (so the loader decodes a real
// texture), optionally padded with random bytes to a given size.
import { deflateSync } from "node:zlib";
import { at } from "./at";

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = at(CRC_TABLE, (c ^ b) & 0xff) ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(kind: string, data: Uint8Array): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(kind, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(kind, "ascii"), data])), 0);
  return Buffer.concat([head, data, crc]);
}

type Rgb = readonly [number, number, number];

/** An RGB PNG, a checkerboard of 8-pixel squares in two colours. */
export function checkerPng(width: number, height: number, a: Rgb, b: Rgb): Buffer {
  const rows: number[] = [];
  for (let y = 0; y < height; y++) {
    rows.push(0);
    for (let x = 0; x < width; x++) rows.push(...((((x >> 3) + (y >> 3)) & 1 ? b : a) as Rgb));
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.from(rows))),
    chunk("IEND", new Uint8Array()),
  ]);
}

const pad4 = (buf: Buffer, fill = 0) => Buffer.concat([buf, Buffer.alloc((4 - (buf.length % 4)) % 4, fill)]);

export interface GlbOptions {
  /** Grow the file with random bytes to about this many bytes (a multiple of 4 below it). */
  padTo?: number;
  /** The cube's side; the viewer scales every model to the same size. */
  side?: number;
}

/** A textured cube as GLB bytes: red and blue squares. */
export function texturedCubeGlb({ padTo = 0, side = 1 }: GlbOptions = {}): Buffer {
  const positions: number[] = [];
  const normals: number[] = [];
  const uvs: number[] = [];
  const indices: number[] = [];
  const faces: Array<[Rgb, Rgb, Rgb]> = [
    [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
    [[-1, 0, 0], [0, 0, 1], [0, 1, 0]],
    [[0, 1, 0], [0, 0, 1], [1, 0, 0]],
    [[0, -1, 0], [1, 0, 0], [0, 0, 1]],
    [[0, 0, 1], [1, 0, 0], [0, 1, 0]],
    [[0, 0, -1], [0, 1, 0], [1, 0, 0]],
  ];
  for (const [n, u, v] of faces) {
    const base = positions.length / 3;
    for (const [su, sv] of [[-1, -1], [1, -1], [1, 1], [-1, 1]] as const) {
      const corner = (axis: 0 | 1 | 2) => (side / 2) * (n[axis] + su * u[axis] + sv * v[axis]);
      positions.push(corner(0), corner(1), corner(2));
      normals.push(...n);
      uvs.push((su + 1) / 2, (sv + 1) / 2);
    }
    indices.push(base, base + 1, base + 2, base, base + 2, base + 3);
  }
  const pos = Buffer.from(new Float32Array(positions).buffer);
  const nrm = Buffer.from(new Float32Array(normals).buffer);
  const uv = Buffer.from(new Float32Array(uvs).buffer);
  const idx = pad4(Buffer.from(new Uint16Array(indices).buffer));
  const png = pad4(checkerPng(64, 64, [230, 20, 20], [20, 40, 230]));
  const views = [pos, nrm, uv, idx, png];
  const offsets: number[] = [];
  let at = 0;
  for (const view of views) {
    offsets.push(at);
    at += view.length;
  }
  const binaryCore = Buffer.concat(views);

  const json = (bufferLength: number) =>
    pad4(
      Buffer.from(
        JSON.stringify({
          asset: { version: "2.0", generator: "pelmox test" },
          scene: 0,
          scenes: [{ nodes: [0] }],
          nodes: [{ mesh: 0 }],
          meshes: [{ primitives: [{ attributes: { POSITION: 0, NORMAL: 1, TEXCOORD_0: 2 }, indices: 3, material: 0 }] }],
          materials: [{ pbrMetallicRoughness: { baseColorTexture: { index: 0 }, metallicFactor: 0, roughnessFactor: 0.8 } }],
          textures: [{ source: 0, sampler: 0 }],
          samplers: [{ magFilter: 9728, minFilter: 9728 }],
          images: [{ bufferView: 4, mimeType: "image/png" }],
          buffers: [{ byteLength: bufferLength }],
          bufferViews: [
            { buffer: 0, byteOffset: offsets[0], byteLength: pos.length, target: 34962 },
            { buffer: 0, byteOffset: offsets[1], byteLength: nrm.length, target: 34962 },
            { buffer: 0, byteOffset: offsets[2], byteLength: uv.length, target: 34962 },
            { buffer: 0, byteOffset: offsets[3], byteLength: indices.length * 2, target: 34963 },
            { buffer: 0, byteOffset: offsets[4], byteLength: png.length },
          ],
          accessors: [
            { bufferView: 0, componentType: 5126, count: positions.length / 3, type: "VEC3", min: [-side / 2, -side / 2, -side / 2], max: [side / 2, side / 2, side / 2] },
            { bufferView: 1, componentType: 5126, count: normals.length / 3, type: "VEC3" },
            { bufferView: 2, componentType: 5126, count: uvs.length / 2, type: "VEC2" },
            { bufferView: 3, componentType: 5123, count: indices.length, type: "SCALAR" },
          ],
        }),
      ),
      0x20,
    );

  const assemble = (extra: number) => {
    const body = Buffer.concat([binaryCore, Buffer.from(Array.from({ length: extra }, (_, i) => (i * 2654435761) >>> 24))]);
    const text = json(body.length);
    const head = Buffer.alloc(12);
    head.write("glTF", 0, "ascii");
    head.writeUInt32LE(2, 4);
    head.writeUInt32LE(12 + 8 + text.length + 8 + body.length, 8);
    const jsonHead = Buffer.alloc(8);
    jsonHead.writeUInt32LE(text.length, 0);
    jsonHead.write("JSON", 4, "ascii");
    const binHead = Buffer.alloc(8);
    binHead.writeUInt32LE(body.length, 0);
    binHead.write("BIN\0", 4, "latin1");
    return Buffer.concat([head, jsonHead, text, binHead, body]);
  };
  const plain = assemble(0);
  if (padTo <= plain.length) return plain;
  return assemble(Math.floor((padTo - plain.length) / 4) * 4);
}
