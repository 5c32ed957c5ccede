// Colours as floats where 1.0 is full intensity. Color3 and Color4 carry a virtual destructor
// and default to white; fRGB and fRGBA are plain records.
#pragma once

struct fRGB {
  float r, g, b;
};

struct fRGBA {
  float r, g, b, a;
};

class Color3 {
public:
  Color3() : r(1.0f), g(1.0f), b(1.0f) {}
  Color3(float fr, float fg, float fb) : r(fr), g(fg), b(fb) {}
  Color3(const Color3& c) : r(c.r), g(c.g), b(c.b) {}
  Color3& operator=(const Color3& c)
  {
    r = c.r;
    g = c.g;
    b = c.b;
    return *this;
  }
  virtual ~Color3();

  // this = c1 + (c2 - c1)·t
  void LerpRGB(const Color3& c1, const Color3& c2, float t)
  {
    r = c1.r + (c2.r - c1.r) * t;
    g = c1.g + (c2.g - c1.g) * t;
    b = c1.b + (c2.b - c1.b) * t;
  }

  float r, g, b;
};

class Color4 {
public:
  Color4() : r(1.0f), g(1.0f), b(1.0f), a(1.0f) {}
  Color4(float fr, float fg, float fb, float fa) : r(fr), g(fg), b(fb), a(fa) {}
  Color4(const Color4& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
  Color4& operator=(const Color4& c)
  {
    r = c.r;
    g = c.g;
    b = c.b;
    a = c.a;
    return *this;
  }
  virtual ~Color4();

  // Red, green and blue only; alpha is untouched.
  void LerpRGB(const Color4& c1, const Color4& c2, float t)
  {
    r = c1.r + (c2.r - c1.r) * t;
    g = c1.g + (c2.g - c1.g) * t;
    b = c1.b + (c2.b - c1.b) * t;
  }
  void LerpRGBA(const Color4& c1, const Color4& c2, float t)
  {
    LerpRGB(c1, c2, t);
    LerpAlpha(c1, c2, t);
  }
  void LerpAlpha(const Color4& c1, const Color4& c2, float t) { a = c1.a + (c2.a - c1.a) * t; }

  float r, g, b, a;
};
