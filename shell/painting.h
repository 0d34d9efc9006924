#pragma once
// Where the webview paints: one rule for the shell and for the benchmark's
// bare program, so that the two are compared on the same painting.

namespace quibrel::shell {

// Whether the engine should paint on the CPU here (WebKitGTK's hardware
// acceleration policy "never") rather than through GL: true where the machine
// has no DRM render node. Mesa and the GPU drivers draw through one; without
// it GL is a software rasterizer, on which the engine's GPU painting keeps two
// cores busy for about 110 ms before the first frame, where its CPU painting
// takes about 10 ms. Asked of the system, since the program reads no setting
// of its own.
bool paint_on_cpu();

}  // namespace quibrel::shell
