// Lumvik::Operator::Zeb::Kinring::Ellipse: points on an ellipse for the
// carousel layout, in 16.16 fixed-point arithmetic.
//
// Radii and centre are whole numbers. An angle of 0 degrees lies on the
// left of the centre and 180 degrees on the right (the angle is shifted by
// 3.14, which also stands for pi). Results are raw 16.16 values. A plain
// value type; any thread.
#pragma once

#include <cstdint>

namespace Lumvik::Operator::Zeb::Kinring {

class Ellipse {
 public:
  Ellipse(std::int32_t radiusX, std::int32_t radiusY);

  void SetCenter(std::int32_t x, std::int32_t y);
  std::int32_t GetPosX(std::int32_t degrees) const;
  std::int32_t GetPosY(std::int32_t degrees) const;

  // The carousel's product of a 16.16 sine or cosine and a 16.16 radius.
  static std::int32_t Scale(std::int32_t unit, std::int32_t radius);

 private:
  std::int32_t m_CenterX = 0;
  std::int32_t m_CenterY = 0;
  std::int32_t m_RadiusX;
  std::int32_t m_RadiusY;
};

}  // namespace Lumvik::Operator::Zeb::Kinring
