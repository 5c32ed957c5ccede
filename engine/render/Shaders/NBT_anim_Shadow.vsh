// Tweened basis position drawn plain white.
// Tweened basis vertex: v6, v7 position frames.
#include "dot3.vsh"
void main() {
  oPos = ClipPos(TweenPos(v6, v7));
  oD0 = c[1];
}
