extends RefCounted

var modifier: LookAtModifier3D
