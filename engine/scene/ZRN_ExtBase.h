#pragma once
// Object extensions: behaviour objects that a scene object carries (up to four), updates
// every frame and saves with itself as a list of int values. The one implementation is the
// path-follow extension, ExtPath; SimpleObject::CreateExt makes one whatever the type id.

class SimpleObject;

class ExtBase
{
public:
  ExtBase();
  virtual ~ExtBase();

  // Virtual operations, in this order.
  virtual void Update() = 0;
  virtual void SetOwner(SimpleObject* owner);
  virtual void SetValue(int index, float value) = 0;
  virtual void SetValue(int index, int value) = 0;
  virtual int  GetNumValues() = 0;                  // int values saved with the object
  virtual int  GetValue(int index, int* out) = 0;
  // While a leader is set the extension does not advance by itself.
  virtual void SetLeader(SimpleObject* leader);
  // Each frame the extension hands its segment parameter to the linked object's extension
  // of type 0.
  virtual void SetLinkedObject(SimpleObject* linked);

  SimpleObject* GetOwner() const { return m_Object; }
  SimpleObject* GetLeader() const { return m_Leader; }
  SimpleObject* GetLinkedObject() const { return m_LinkedObject; }

protected:
  SimpleObject* m_Object;        // the object that carries the extension
  SimpleObject* m_LinkedObject;
  SimpleObject* m_Leader;
};
