// Base of every object a device creates. The device keeps a list of its live children so
// that, when it goes away first, it can delete their GL objects while its context still
// exists; such an orphan keeps working as a plain memory object until it is released.
#pragma once

namespace d3dgl {

class Device;

class DeviceChild {
 public:
  explicit DeviceChild(Device* device);
  virtual ~DeviceChild();
  DeviceChild(const DeviceChild&) = delete;
  DeviceChild& operator=(const DeviceChild&) = delete;

  Device* Owner() const { return m_device; }
  // Deletes the GL objects (the device's context is current). Called by the child's own
  // destructor and by a device that goes away before the child.
  virtual void ReleaseGL() = 0;

 protected:
  // Call at the start of the derived destructor: releases the GL objects and leaves the
  // device's list, so the base destructor has nothing left to do.
  void Detach();

  Device* m_device;

 private:
  friend class Device;
  DeviceChild* m_prev = nullptr;
  DeviceChild* m_next = nullptr;
};

}  // namespace d3dgl
