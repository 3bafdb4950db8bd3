extends RefCounted

var layer: TileMapLayer
