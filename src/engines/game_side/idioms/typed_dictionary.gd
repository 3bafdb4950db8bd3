extends RefCounted

var counts: Dictionary[String, int] = {}
