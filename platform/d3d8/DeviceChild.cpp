/*
 * Keeps an object on its device's list while m_device is set; Detach makes the context current
 * before it releases GL objects.
 */
#include "DeviceChild.h"

#include "Device.h"

namespace d3dgl {

DeviceChild::DeviceChild(Device* device) : m_device(device) {
  if (m_device) m_device->AddChild(this);
}

DeviceChild::~DeviceChild() {
  if (m_device) m_device->RemoveChild(this);
}

void DeviceChild::Detach() {
  if (!m_device) return;
  m_device->MakeCurrent();
  ReleaseGL();
  m_device->RemoveChild(this);
  m_device = nullptr;
}

}  // namespace d3dgl
