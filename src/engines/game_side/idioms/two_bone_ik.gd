extends RefCounted

var solver: TwoBoneIK3D
