// The model-file builder of the model tests, compiled into this program too: the facade's
// tests add objects from model files it writes.
#include "../assets/ModelFileFixture.cpp"
