// The page's image decoding worker, run after the decoder's compiled code (createImageDecoder). The first
// message brings the decoder's WebAssembly; each later one, {id, bytes}, is answered in arrival order with
// {id, width, height, pixels} (straight RGBA, or null pixels when the bytes are not an image). If the decoder
// cannot start, every request is answered {id, failed: true} and the game decodes them itself.
"use strict";

let decoder = null;
let failed = false;
const waiting = [];

function decode({id, bytes}) {
  if (failed) {
    postMessage({id, failed: true});
    return;
  }
  const input = decoder._malloc(bytes.length);
  const size = decoder._malloc(8);
  decoder.HEAPU8.set(bytes, input);
  const output = decoder._hq_decode(input, bytes.length, size);
  decoder._free(input);
  const width = decoder.HEAP32[size >> 2];
  const height = decoder.HEAP32[(size >> 2) + 1];
  decoder._free(size);
  if (!output) {
    postMessage({id, width: 0, height: 0, pixels: null});
    return;
  }
  const pixels = decoder.HEAPU8.slice(output, output + width * height * 4);
  decoder._hq_free_pixels(output);
  postMessage({id, width, height, pixels}, [pixels.buffer]);
}

onmessage = (event) => {
  const message = event.data;
  if (message.wasm) {
    createImageDecoder({wasmBinary: message.wasm}).then((module) => {
      decoder = module;
      for (const request of waiting.splice(0)) decode(request);
    }, () => {
      failed = true;
      for (const request of waiting.splice(0)) decode(request);
    });
    return;
  }
  if (decoder || failed) decode(message);
  else waiting.push(message);
};
