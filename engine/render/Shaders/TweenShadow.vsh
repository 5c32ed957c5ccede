// Tweened plain position drawn plain white (shadow-map casters).
// Tweened plain vertex: v3, v4 position frames.
#include "dot3.vsh"
void main() {
  oPos = ClipPos(TweenPos(v3, v4));
  oD0 = c[1];
}
